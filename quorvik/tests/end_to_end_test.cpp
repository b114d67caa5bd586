// From the sample log to the finished reports: the real parser generates the data through the
// generation driver, the output pipeline makes the single page, the tabbed page and the text
// report with the product's own templates.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "common/utf.h"
#include "generation/report_generator.h"
#include "output/report_exporter.h"
#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/registry_key.h"
#include "platform/xml.h"
#include "reportcfg/classes.h"
#include "reportcfg/ipersistxml.h"
#include "support/report_profile.h"
#include "testing/run_program.h"
#include "testing/temp_registry.h"

namespace fs = std::filesystem;

namespace {

constexpr char16_t xhtml[] = u"http://www.w3.org/1999/xhtml";

std::string read_text(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

extern "C" char** environ;

// A program on the PATH (Debian's chromium, python3, pdfinfo), or empty when it is not installed.
fs::path find_program(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && fs::exists(fs::path(folder) / name))
            return fs::path(folder) / name;
    return {};
}

// Serves a folder over HTTP on the loopback address, as a plain static web server does (Python's
// http.server, with the system's MIME types), until it is destroyed. Its request log, one line a
// request with the status sent, goes to `log`.
class folder_server {
public:
    folder_server(const fs::path& python, const fs::path& folder, const fs::path& log)
    {
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
        posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
        posix_spawn_file_actions_addopen(&actions, 2, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> arguments = { python.string(), "-u", "-m", "http.server", "0", "--bind", "127.0.0.1",
            "--directory", folder.string() };
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        if (posix_spawn(&child, python.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            child = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(pipe_ends[1]);
        // The server names its port on its first line: "Serving HTTP on 127.0.0.1 port 41235 ...".
        std::string line;
        pollfd ready { pipe_ends[0], POLLIN, 0 };
        char c = 0;
        while (child > 0 && line.find('\n') == std::string::npos && poll(&ready, 1, 30000) == 1
            && read(pipe_ends[0], &c, 1) == 1)
            line += c;
        close(pipe_ends[0]);
        std::smatch found;
        if (std::regex_search(line, found, std::regex(" port ([0-9]+) ")))
            port = std::stoi(found[1]);
    }
    ~folder_server()
    {
        if (child > 0) {
            kill(child, SIGTERM);
            waitpid(child, nullptr, 0);
        }
    }
    folder_server(const folder_server&) = delete;
    folder_server& operator=(const folder_server&) = delete;

    bool is_serving() const { return port != 0; }
    std::string url(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port) + "/" + name; }

private:
    pid_t child { -1 };
    int port { 0 };
};

// A copy of a report page beside it that checks itself (tests/data/browser/report_check.js)
// when a browser loads it. `expect` is "tabs" or "all" (every section shown); without
// `behaviour`, the page's own scripts are left out, as in a browser that runs none.
fs::path make_check_page(const fs::path& page, const std::string& expect, bool behaviour)
{
    std::string text = read_text(page);
    if (!behaviour) {
        for (std::size_t start; (start = text.find("<script")) != std::string::npos;)
            text.erase(start, text.find("</script>", start) + 9 - start);
    }
    text.insert(text.find("<head>") + 6,
        "<script type=\"text/javascript\">" + read_text(source_path("quorvik/tests/data/browser/report_check.js"))
            + "</script>");
    text.replace(text.find("<html "), 6, "<html data-expect=\"" + expect + "\" ");
    const fs::path check
        = page.parent_path() / (page.stem().string() + "." + expect + (behaviour ? "" : ".noscript") + ".check.html");
    std::ofstream(check, std::ios::binary) << text;
    return check;
}

// A page beside `check` that shows it in a frame `width_px` wide, as a phone would (a headless
// browser's own window is at least 500 px wide), and writes the verdict the framed page sends.
fs::path make_phone_page(const fs::path& check, int width_px)
{
    const fs::path phone = check.parent_path() / (check.stem().string() + ".phone.html");
    std::ofstream(phone, std::ios::binary)
        << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body style=\"margin: 0\">"
        << "<iframe src=\"" << check.filename().string() << "\" style=\"border: 0; width: " << width_px
        << "px; height: 900px\"></iframe><script>window.addEventListener('message', function (event) {"
        << " var verdict = document.createElement('pre'); verdict.id = 'verdict'; verdict.textContent = event.data;"
        << " document.body.appendChild(verdict); });</script></body></html>";
    return phone;
}

class end_to_end_test : public ::testing::Test {
protected:
    end_to_end_test()
    {
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
            previous_runtime = runtime;
        fs::create_directories(base() / "runtime");
        fs::permissions(base() / "runtime", fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", (base() / "runtime").c_str(), 1);
        registry_key_t::create(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer")
            .write_string("RootDirectory", source_path("root").string());
    }
    ~end_to_end_test() override
    {
        if (previous_runtime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", previous_runtime.c_str(), 1);
        // Keeps the reports for a look when asked to.
        if (const char* keep = std::getenv("QUORVIK_SCREENSHOT_DIR"); keep && *keep) {
            for (const auto& entry : fs::directory_iterator(base()))
                if (entry.path().filename() != "runtime" && entry.path().filename() != "browser")
                    fs::copy(entry.path(), fs::path(keep) / entry.path().filename(),
                        fs::copy_options::recursive | fs::copy_options::overwrite_existing);
        }
    }

    fs::path base() const { return fs::path(folder.path().toStdString()); }

    // Generates and exports the report named `name` of `log` (the sample log unless given);
    // returns the profile.
    com_ptr<IProfile> make_report(const std::string& name, LONG format, bool tabbed, fs::path log = {})
    {
        if (log.empty())
            log = source_path("logparser/tests/data/apache_logs");
        report_profile_settings settings;
        settings.name = to_utf16(name);
        settings.report = to_utf16((base() / (name + ".xml")).string());
        settings.url = settings.report;
        settings.format = format;
        settings.html_options = format == 2;
        settings.tabbed = tabbed;
        auto profile = make_report_profile(settings);

        com_ptr<IImportOptions> import;
        check(CoCreateInstance(CLSID_ImportOptions, nullptr, CLSCTX_ALL, IImportOptions::iid, import.put_void()));
        xml::document_t element;
        EXPECT_TRUE(element.load_xml(std::string_view("<ImportOptions Format=\"auto\" TopCount=\"20\"><LogFile Path=\""
            + log.string() + "\"/></ImportOptions>")));
        auto root = element.document_element();
        check(import.query<IPersistXML>()->load(&*root));
        check(profile->put_import_options(import.get()));

        {
            report_generator_t generator;
            generator.run(nullptr, profile.get());
        }
        report_exporter_t exporter;
        exporter.export_report(nullptr, profile.get());
        return profile;
    }

    // The section titles of the Complete report type, in order.
    static std::vector<std::string> section_titles()
    {
        xml::document_t type;
        EXPECT_TRUE(type.load(source_path("root/complete.xml").string()));
        std::vector<std::string> titles;
        for (const auto& section : type.document_element()->child_elements())
            titles.push_back(to_utf8(*section.get_attribute(u"Title")));
        return titles;
    }

    // Every picture and style sheet of an HTML report exists in its companion folder, and the
    // page is well-formed XHTML with every section in order.
    void check_page(const fs::path& page)
    {
        xml::document_t document;
        ASSERT_TRUE(document.load(page.string())) << to_utf8(document.parse_error().description());
        auto html = document.document_element();
        EXPECT_EQ(html->namespace_uri(), xhtml);
        const fs::path files = fs::path(page).replace_extension(".files");
        int pictures = 0;
        for (const auto& element : document.get_elements_by_tag_name(u"*")) {
            std::optional<std::u16string> reference;
            if (element.local_name() == u"img" || element.local_name() == u"script")
                reference = element.get_attribute(u"src");
            else if (element.local_name() == u"link")
                reference = element.get_attribute(u"href");
            if (!reference)
                continue;
            const fs::path target = page.parent_path() / to_utf8(*reference);
            EXPECT_EQ(target.parent_path(), files) << to_utf8(*reference) << ": pages refer to their own folder";
            EXPECT_TRUE(fs::is_regular_file(target)) << to_utf8(*reference);
            pictures += element.local_name() == u"img";
        }
        EXPECT_GE(pictures, 5) << "the parser's charts and the logo";
        const std::string text = read_text(page);
        std::size_t at = 0;
        for (const auto& title : section_titles()) {
            std::string escaped = title;
            if (auto quote = escaped.find('\''); quote != std::string::npos)
                escaped.replace(quote, 1, "&#39;");
            auto found = text.find(">" + title + "<", at);
            if (found == std::string::npos)
                found = text.find(">" + escaped + "<", at);
            EXPECT_NE(found, std::string::npos) << title << " in order";
            at = found == std::string::npos ? at : found;
        }
        EXPECT_NE(text.find(">10,000<"), std::string::npos) << "numbers carry thousands separators";
        // Valid against the XHTML 1.0 Strict DTD, which Debian's w3c-sgml-lib catalogues locally.
        if (fs::exists("/usr/bin/xmllint") && fs::exists("/usr/share/xml/w3c-sgml-lib")) {
            run_result valid
                = run_program("/usr/bin/xmllint", { "--noout", "--nonet", "--valid", page.string() }, base());
            EXPECT_EQ(valid.exit_code, 0) << valid.err;
        }
        EXPECT_EQ(text.find("http://"), text.find("http://www.w3.org")) << "no network resource";
    }

    // Runs headless chromium with `arguments` after the usual quiet ones.
    run_result run_browser(const fs::path& chromium, const std::vector<std::string>& arguments)
    {
        const fs::path scratch = base() / "browser";
        const fs::path profile = scratch / "profile";
        fs::create_directories(profile);
        // The time limit ends a browser that hangs; a page itself needs a second or two.
        std::vector<std::string> command = { "--kill-after=5", "90", chromium.string(), "--headless", "--no-sandbox",
            "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--no-first-run", "--user-data-dir=" + profile.string() };
        command.insert(command.end(), arguments.begin(), arguments.end());
        return run_program("/usr/bin/timeout", command, scratch);
    }

    // Loads the page at `url` in headless chromium and gives the verdict it wrote into the page.
    std::string browser_verdict(const fs::path& chromium, const std::string& url)
    {
        run_result result = run_browser(chromium, { "--virtual-time-budget=5000", "--dump-dom", url });
        const auto start = result.out.find("<pre id=\"verdict\">");
        if (start == std::string::npos)
            return "no verdict (exit " + std::to_string(result.exit_code) + "): " + result.err.substr(0, 2000);
        const auto end = result.out.find("</pre>", start);
        return result.out.substr(start + 18, end - start - 18);
    }

    QTemporaryDir folder;
    std::string previous_runtime;
    temp_registry registry { "libreportcfg.so", "liblogparser.so" };
};

TEST_F(end_to_end_test, sample_log_makes_single_tabbed_and_text_reports)
{
    auto single = make_report("Weekly", 2, false);
    EXPECT_EQ(report_of(single.get()), to_utf16((base() / "Weekly.html").string()));
    check_page(base() / "Weekly.html");

    auto tabbed = make_report("Tabbed", 2, true);
    check_page(base() / "Tabbed.html");
    const std::string tabbed_text = read_text(base() / "Tabbed.html");
    // The behaviour scripts travel with the page: copies in its folder, referred to relatively.
    for (const char* behaviour : { "tabstrip.htc", "multipage.htc" }) {
        EXPECT_NE(tabbed_text.find("src=\"Tabbed.files/" + std::string(behaviour) + "\""), std::string::npos)
            << behaviour;
        EXPECT_EQ(read_text(base() / "Tabbed.files" / behaviour), read_text(source_path("root/templates") / behaviour));
    }
    EXPECT_EQ(tabbed_text.find(source_path("root").string()), std::string::npos) << "no path of the installation";

    // Byte counts in units with the exact count on hover; top lists say what they were cut from.
    const std::string weekly_text = read_text(base() / "Weekly.html");
    EXPECT_TRUE(std::regex_search(weekly_text, std::regex("<td class=\"bytes\" title=\"[0-9,]+ bytes\">[0-9.]+ GiB<")));
    EXPECT_TRUE(std::regex_search(weekly_text, std::regex(">Top 20 of [0-9]+,[0-9]{3} hosts<")));

    auto text = make_report("Text", 1, false);
    const std::string report = read_text(base() / "Text.txt");
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(to_utf16(line).size(), 100u) << line;
    for (const auto& title : section_titles())
        EXPECT_NE(report.find(title), std::string::npos) << title;
    EXPECT_NE(report.find("10,000"), std::string::npos);
    EXPECT_TRUE(std::regex_search(report, std::regex("\nTop 20 of [0-9]+,[0-9]{3} hosts\n")));

    // Every chart was moved out of the scratch folder, and the runs' folders are gone.
    const fs::path scratch = base() / "runtime" / "quorvik.tmp";
    EXPECT_TRUE(fs::is_empty(scratch)) << "left in the scratch folder";
}

TEST_F(end_to_end_test, single_and_tabbed_pages_work_in_a_browser)
{
    const fs::path chromium = find_program("chromium");
    if (chromium.empty())
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
    make_report("Weekly", 2, false);
    make_report("Tabbed", 2, true);

    struct page_case {
        const char* page;
        const char* expect;
        bool behaviour;
        int phone_px; // shown in a frame this wide; 0: in the browser's own window
    };
    const page_case cases[] = {
        { "Weekly.html", "all", true, 0 },
        { "Tabbed.html", "tabs", true, 0 },
        { "Tabbed.html", "all", false, 0 }, // without scripts every section shows
        { "Weekly.html", "all", true, 390 },
    };
    for (const auto& c : cases) {
        fs::path check = make_check_page(base() / c.page, c.expect, c.behaviour);
        if (c.phone_px)
            check = make_phone_page(check, c.phone_px);
        EXPECT_EQ(browser_verdict(chromium, "file://" + check.string()), "PASS") << check.filename();
    }
}

// A log of nothing but junk (or a period without requests) says so once, in both forms, and
// shows no empty charts or tables.
TEST_F(end_to_end_test, a_log_without_requests_says_so_once)
{
    const fs::path junk = base() / "junk.log";
    std::ofstream(junk) << "not a log line\n\x01\x02 binary junk\n";
    make_report("Empty", 2, false, junk);
    make_report("EmptyText", 1, false, junk);
    for (const char* name : { "Empty.html", "EmptyText.txt" }) {
        const std::string text = read_text(base() / name);
        const auto first = text.find("No requests in this period");
        EXPECT_NE(first, std::string::npos) << name;
        EXPECT_EQ(text.find("No requests in this period", first + 1), std::string::npos) << name << ": once";
        EXPECT_EQ(text.find("Nothing to show"), std::string::npos) << name;
    }
    xml::document_t data;
    ASSERT_TRUE(data.load((base() / "Empty.xml").string()));
    EXPECT_EQ(data.get_elements_by_tag_name(u"Chart").length(), 0u) << "no picture is drawn";
    EXPECT_EQ(
        read_text(base() / "Empty.html").find("<img class=\"logo\""), read_text(base() / "Empty.html").rfind("<img"))
        << "the logo is the only picture";
}

// A page is mailed, zipped or put on a web server together with its folder, far from the
// installation that made it: served from a copy in another folder, the tabbed page still has its
// tabs and every picture, and the server is asked for nothing it does not have.
TEST_F(end_to_end_test, tabbed_page_served_from_another_folder_keeps_its_tabs_and_pictures)
{
    const fs::path chromium = find_program("chromium");
    const fs::path python = find_program("python3");
    if (chromium.empty() || python.empty())
        GTEST_SKIP() << "chromium or python3 is not installed (scripts/install-deps installs them)";
    make_report("Tabbed", 2, true);

    const fs::path site = base() / "site" / "reports";
    fs::create_directories(site);
    fs::copy(base() / "Tabbed.html", site / "Tabbed.html");
    fs::copy(base() / "Tabbed.files", site / "Tabbed.files", fs::copy_options::recursive);
    fs::remove_all(base() / "Tabbed.files");
    const fs::path check = make_check_page(site / "Tabbed.html", "tabs", true);

    const fs::path requests = base() / "browser-requests.log";
    folder_server server(python, site, requests);
    ASSERT_TRUE(server.is_serving()) << read_text(requests);
    EXPECT_EQ(browser_verdict(chromium, server.url(check.filename().string())), "PASS");

    const std::string log = read_text(requests);
    for (const char* file : { "tabstrip.htc", "multipage.htc", "report.css", "logo.svg" })
        EXPECT_NE(log.find("GET /Tabbed.files/" + std::string(file) + " HTTP/1.1\" 200"), std::string::npos)
            << file << " in\n"
            << log;
    // Every line of the log is a request that was answered (the icon may come from the cache).
    std::istringstream lines(log);
    const std::regex answered("\"GET /[^ ]* HTTP/1.1\" (200|304) ");
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(std::regex_search(line, answered)) << line;
}

// Printed, the sections of a report follow one another on the page instead of each starting a
// page of its own. A one-day report's sections are short (top lists of 20 rows, one chart each
// at most), so two of them fit a page on average: the whole report, tabbed or single, needs at
// most half as many pages as it has sections, where a page per section needs at least one each.
TEST_F(end_to_end_test, printed_one_day_report_takes_far_fewer_pages_than_sections)
{
    const fs::path chromium = find_program("chromium");
    const fs::path pdfinfo = find_program("pdfinfo");
    if (chromium.empty() || pdfinfo.empty())
        GTEST_SKIP() << "chromium or pdfinfo is not installed (scripts/install-deps installs them)";
    const fs::path day_log = base() / "one_day.log";
    {
        std::ifstream sample(source_path("logparser/tests/data/apache_logs"));
        std::ofstream day(day_log);
        for (std::string line; std::getline(sample, line);)
            if (line.find("[18/May/2015:") != std::string::npos)
                day << line << '\n';
    }
    make_report("Day", 2, false, day_log);
    make_report("DayTabbed", 2, true, day_log);

    const std::size_t sections = section_titles().size();
    for (const char* page : { "Day", "DayTabbed" }) {
        const fs::path pdf = base() / (std::string(page) + ".pdf");
        run_browser(chromium,
            { "--virtual-time-budget=5000", "--no-pdf-header-footer", "--print-to-pdf=" + pdf.string(),
                "file://" + (base() / (std::string(page) + ".html")).string() });
        run_result info = run_program(pdfinfo, { pdf.string() }, base() / "browser");
        std::smatch found;
        ASSERT_TRUE(std::regex_search(info.out, found, std::regex("Pages: +([0-9]+)"))) << info.out << info.err;
        const std::size_t pages = std::stoul(found[1]);
        EXPECT_GE(pages, 1u) << page;
        EXPECT_LE(pages * 2, sections) << page << ": " << pages << " pages for " << sections << " sections";
    }
}

} // namespace
