// From the sample log to the finished reports: the real parser generates the data through the
// generation driver, the output pipeline makes the single page, the tabbed page and the text
// report with the product's own templates.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// Debian's chromium, or empty when it is not installed.
fs::path find_chromium()
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && fs::exists(fs::path(folder) / "chromium"))
            return fs::path(folder) / "chromium";
    return {};
}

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

    // Generates and exports the sample log's report named `name`; returns the profile.
    com_ptr<IProfile> make_report(const std::string& name, LONG format, bool tabbed)
    {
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
        const std::string log = source_path("logparser/tests/data/apache_logs").string();
        EXPECT_TRUE(element.load_xml(std::string_view(
            "<ImportOptions Format=\"auto\" TopCount=\"20\"><LogFile Path=\"" + log + "\"/></ImportOptions>")));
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
            if (element.local_name() == u"img")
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
        EXPECT_NE(text.find(">9,999<"), std::string::npos) << "numbers carry thousands separators";
        // Valid against the XHTML 1.0 Strict DTD, which Debian's w3c-sgml-lib catalogues locally.
        if (fs::exists("/usr/bin/xmllint") && fs::exists("/usr/share/xml/w3c-sgml-lib")) {
            run_result valid
                = run_program("/usr/bin/xmllint", { "--noout", "--nonet", "--valid", page.string() }, base());
            EXPECT_EQ(valid.exit_code, 0) << valid.err;
        }
        EXPECT_EQ(text.find("http://"), text.find("http://www.w3.org")) << "no network resource";
    }

    // Loads the page in headless chromium and gives the verdict it wrote into the page.
    std::string browser_verdict(const fs::path& chromium, const fs::path& check)
    {
        const fs::path scratch = base() / "browser";
        const fs::path profile = scratch / "profile";
        fs::create_directories(profile);
        // The time limit ends a browser that hangs; the page itself needs a second or two.
        run_result result = run_program("/usr/bin/timeout",
            { "--kill-after=5", "90", chromium.string(), "--headless", "--no-sandbox", "--disable-gpu",
                "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run",
                "--user-data-dir=" + profile.string(), "--virtual-time-budget=5000", "--dump-dom",
                "file://" + check.string() },
            scratch);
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
    for (const char* behaviour : { "tabstrip.htc", "multipage.htc" }) {
        const std::string reference
            = "src=\"" + source_path("root/templates").generic_string() + "/" + behaviour + "\"";
        EXPECT_NE(tabbed_text.find(reference), std::string::npos) << behaviour;
    }

    auto text = make_report("Text", 1, false);
    const std::string report = read_text(base() / "Text.txt");
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(to_utf16(line).size(), 100u) << line;
    for (const auto& title : section_titles())
        EXPECT_NE(report.find(title), std::string::npos) << title;
    EXPECT_NE(report.find("9,999"), std::string::npos);

    // Every chart was moved out of the scratch folder, and the runs' folders are gone.
    const fs::path scratch = base() / "runtime" / "quorvik.tmp";
    EXPECT_TRUE(fs::is_empty(scratch)) << "left in the scratch folder";
}

TEST_F(end_to_end_test, single_and_tabbed_pages_work_in_a_browser)
{
    const fs::path chromium = find_chromium();
    if (chromium.empty())
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
    make_report("Weekly", 2, false);
    make_report("Tabbed", 2, true);

    struct page_case {
        const char* page;
        const char* expect;
        bool behaviour;
    };
    const page_case cases[] = {
        { "Weekly.html", "all", true }, { "Tabbed.html", "tabs", true },
        { "Tabbed.html", "all", false }, // without scripts every section shows
    };
    for (const auto& c : cases) {
        const fs::path check = make_check_page(base() / c.page, c.expect, c.behaviour);
        EXPECT_EQ(browser_verdict(chromium, check), "PASS") << check.filename();
    }
}

} // namespace
