// The output pipeline on real profiles of the configuration component: text and HTML reports
// from a small data file, the companion folder filled from the template and scratch folders,
// every failure with the text the user sees, and the report of an earlier run left whole by a
// failure.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QTemporaryDir>
#include <QUrl>

#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>

#include "common/utf.h"
#include "output/report_exporter.h"
#include "platform/com_error.h"
#include "platform/guid.h"
#include "platform/registry_key.h"
#include "platform/shell.h"
#include "support/report_profile.h"
#include "testing/temp_registry.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes exact, line endings included. If the file cannot be opened, the
// insertion copies nothing and the result is an empty string, not an exception.
std::string read_text(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_text(const fs::path& file, const std::string& text)
{
    // Binary mode writes the text byte for byte, replacing any file that is already there.
    std::ofstream(file, std::ios::binary) << text;
}

class report_exporter_test : public ::testing::Test {
protected:
    report_exporter_test()
    {
        // The previous value is kept so the destructor can restore it. The new value is set before
        // prepare, because prepare writes the scratch picture under base()/runtime.
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
            previous_runtime = runtime;
        setenv("XDG_RUNTIME_DIR", (base() / "runtime").c_str(), 1);
        fs::create_directories(base() / "runtime");
        // With the default replace option, the mode becomes owner-only access (0700).
        fs::permissions(base() / "runtime", fs::perms::owner_all);
        prepare();

        // This key holds the root folder. When a profile's template setting is empty, it is filled
        // in from this folder, as empty_template_becomes_the_root_directorys_templates checks.
        registry_key_t::create(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer")
            .write_string("RootDirectory", root().string());

        // Defaults that each test starts from: the data file Weekly.xml in the reports folder and
        // the copied templates. Tests change fields of settings before calling
        // make_report_profile.
        settings.report = to_utf16((reports() / "Weekly.xml").string());
        settings.template_folder = to_utf16(templates().string());
    }
    ~report_exporter_test() override
    {
        if (previous_runtime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", previous_runtime.c_str(), 1);
    }

    // The template folder, the data file and the parser's picture as a fresh run finds them;
    // with `earlier` kept, the report an earlier run made stays, and the new data and picture
    // differ from what that run had.
    enum class earlier_report { removed, kept };
    // Called again at the top of each case loop, so every case starts from the same templates,
    // data and picture, whatever the previous case removed or broke.
    void prepare(earlier_report earlier = earlier_report::removed)
    {
        // Copying with copy_file and no options throws if a file already exists, so the old
        // templates folder has to be removed first.
        fs::remove_all(templates());
        if (earlier == earlier_report::removed) {
            fs::remove_all(reports() / "Weekly.html");
            fs::remove_all(reports() / "Weekly.files");
        }
        fs::create_directories(templates());
        for (const auto& file : fs::directory_iterator(source_path("quorvik/tests/data/templates")))
            fs::copy_file(file.path(), templates() / file.path().filename());
        std::string data = read_text(source_path("quorvik/tests/data/weekly.xml"));
        // Swapping the 16 characters Requests="10000" for Requests="20000" makes the new data
        // differ from what the kept earlier report was made from. A page that had been replaced
        // would then no longer compare equal.
        if (earlier == earlier_report::kept)
            data.replace(data.find("Requests=\"10000\""), 16, "Requests=\"20000\"");
        write_text(reports() / "Weekly.xml", data);
        // The run folder is created through scratch_folder(), but the picture's path is built by
        // hand in scratch_picture(). The two must name the same folder, or write_text fails
        // silently and no picture exists.
        fs::create_directories(brimvale::scratch_folder() / "run-test");
        write_text(scratch_picture(), earlier == earlier_report::kept ? "a later picture" : "picture");
    }

    fs::path base() const { return fs::path(folder.path().toStdString()); }
    fs::path root() const { return base() / "root"; }
    fs::path templates() const { return root() / "templates"; }
    // Reports sit directly in the temporary folder, beside root and runtime.
    fs::path reports() const { return base(); }
    fs::path scratch_picture() const { return base() / "runtime" / "quorvik.tmp" / "run-test" / "daily.png"; }

    // The page and everything in the companion folder (hidden names included), byte for byte.
    std::map<std::string, std::string> report_files(const std::string& name = "Weekly") const
    {
        // Keys are paths relative to the reports folder, for example Weekly.files/daily.png.
        // Folders map to "(folder)", so an added or removed empty folder also changes the map.
        std::map<std::string, std::string> files;
        if (fs::exists(reports() / (name + ".html")))
            files[name + ".html"] = read_text(reports() / (name + ".html"));
        if (fs::is_directory(reports() / (name + ".files")))
            for (const auto& entry : fs::recursive_directory_iterator(reports() / (name + ".files")))
                files[fs::relative(entry.path(), reports()).string()]
                    = entry.is_directory() ? std::string("(folder)") : read_text(entry.path());
        return files;
    }

    // Exports and gives the error text, or "" on success.
    std::string export_with(IProfile* profile, IExportOptions* options = nullptr)
    {
        // A fresh exporter is made for each call. Any error derived from std::exception is turned
        // into its message, so cases can compare texts.
        try {
            report_exporter_t exporter;
            exporter.export_report(options, profile);
        } catch (const std::exception& error) {
            return error.what();
        }
        return "";
    }

    // When the fixture ends, QTemporaryDir removes the whole tree, including root and runtime. It
    // is declared first, so it exists before the constructor body calls base().
    QTemporaryDir folder;
    std::string previous_runtime;
    temp_registry registry { "libreportcfg.so" };
    report_profile_settings settings;
};

TEST_F(report_exporter_test, text_report_replaces_a_missing_extension)
{
    // A data file with no extension: the text report takes a .txt extension rather than replacing
    // an existing one.
    fs::rename(reports() / "Weekly.xml", reports() / "Weekly");
    settings.report = to_utf16((reports() / "Weekly").string());
    // Format 1 with plain format options selects the text report.
    settings.format = 1;
    settings.html_options = false;
    auto profile = make_report_profile(settings);
    ASSERT_EQ(export_with(profile.get()), "");
    EXPECT_EQ(read_text(reports() / "Weekly.txt"), "Requests: 10000\n");
    EXPECT_EQ(report_of(profile.get()), to_utf16((reports() / "Weekly.txt").string()));
    EXPECT_TRUE(fs::exists(reports() / "Weekly")) << "the data file stays";
    // The text shows no charts: the parser's pictures and its run folder are not left behind.
    EXPECT_FALSE(fs::exists(scratch_picture().parent_path()));
    // Only the run folder goes; its parent, the scratch folder, stays.
    EXPECT_TRUE(fs::exists(scratch_picture().parent_path().parent_path()));
}

TEST_F(report_exporter_test, html_report_collects_its_files_into_the_companion_folder)
{
    auto profile = make_report_profile(settings);
    ASSERT_EQ(export_with(profile.get()), "");

    const fs::path page = reports() / "Weekly.html";
    const fs::path files = reports() / "Weekly.files";
    EXPECT_EQ(report_of(profile.get()), to_utf16(page.string()));
    EXPECT_TRUE(fs::exists(reports() / "Weekly.xml"));
    const std::string text = read_text(page);
    // With tabbed left unset, the page stylesheet produces the single kind.
    EXPECT_NE(text.find("<page kind=\"single\">"), std::string::npos) << text;
    // References in the page are absolute paths into the companion folder.
    EXPECT_NE(text.find("href=\"" + (files / "report.css").string() + "\""), std::string::npos) << text;
    EXPECT_NE(text.find("src=\"" + (files / "daily.png").string() + "\""), std::string::npos) << text;
    // The style sheet is copied, the chart moved, and the parser's emptied run folder removed.
    EXPECT_EQ(read_text(files / "report.css"), read_text(templates() / "report.css"));
    EXPECT_EQ(read_text(files / "daily.png"), "picture");
    EXPECT_FALSE(fs::exists(scratch_picture()));
    EXPECT_FALSE(fs::exists(scratch_picture().parent_path()));
    EXPECT_TRUE(fs::exists(scratch_picture().parent_path().parent_path())) << "the scratch folder itself stays";
    EXPECT_FALSE(fs::exists(files / "tabstrip.htc")) << "a single page runs no behaviour scripts";
}

TEST_F(report_exporter_test, existing_companion_files_are_replaced)
{
    // Stale files of the same names must be overwritten, not kept and not reported as errors.
    fs::create_directory(reports() / "Weekly.files");
    write_text(reports() / "Weekly.files" / "daily.png", "older picture");
    write_text(reports() / "Weekly.files" / "report.css", "older css");
    auto profile = make_report_profile(settings);
    ASSERT_EQ(export_with(profile.get()), "");
    EXPECT_EQ(read_text(reports() / "Weekly.files" / "daily.png"), "picture");
    EXPECT_EQ(read_text(reports() / "Weekly.files" / "report.css"), read_text(templates() / "report.css"));
}

TEST_F(report_exporter_test, data_file_named_html_is_overwritten_by_its_page)
{
    // The data file shares the page's name. Passing this test means the data is fully read before
    // the page is written over it.
    fs::rename(reports() / "Weekly.xml", reports() / "Weekly.html");
    settings.report = to_utf16((reports() / "Weekly.html").string());
    auto profile = make_report_profile(settings);
    ASSERT_EQ(export_with(profile.get()), "");
    EXPECT_NE(read_text(reports() / "Weekly.html").find("<page kind=\"single\">"), std::string::npos);
}

TEST_F(report_exporter_test, tabbed_page_points_the_first_behaviour_names_at_the_template_folder)
{
    settings.tabbed = true;
    // Characters that XML, a stylesheet's attribute value template or a URL would read as their
    // own in the template folder's name.
    for (const std::string folder : { "templates", "a&b<c {x} #1? 100%" }) {
        // prepare restores the default templates folder, which the copy below depends on.
        prepare();
        const fs::path templates_folder = root() / folder;
        // The first name is the default folder itself, so only the odd name needs a copy.
        if (templates_folder != templates()) {
            fs::remove_all(templates_folder);
            fs::copy(templates(), templates_folder);
        }
        settings.template_folder = to_utf16(templates_folder.string());
        auto profile = make_report_profile(settings);
        ASSERT_EQ(export_with(profile.get()), "") << folder;
        const std::string text = read_text(reports() / "Weekly.html");
        EXPECT_NE(text.find("<page kind=\"tabbed\">"), std::string::npos) << text;
        EXPECT_NE(text.find("later mentions stay: tabstrip.htc multipage.htc"), std::string::npos) << text;
        for (const std::string name : { "tabstrip.htc", "multipage.htc" }) {
            // Each behaviour name is located by the end of its attribute, the name followed by
            // "/>. Then rfind steps back to the nearest src=" to take the whole URL, from after
            // the quote to the end of the name.
            const auto end = text.find(name + "\"/>");
            ASSERT_NE(end, std::string::npos) << name << ": " << text;
            const std::string start = "src=\"";
            const auto at = text.rfind(start, end);
            ASSERT_NE(at, std::string::npos) << text;
            const std::string url = text.substr(at + start.size(), end + name.size() - at - start.size());
            // As a browser reads the reference: the percent-decoded path of the behaviour file.
            EXPECT_EQ(QUrl::fromPercentEncoding(QByteArray::fromStdString(url)).toStdString(),
                (templates_folder / name).generic_string())
                << url;
            // None of these characters may appear raw, which shows each was percent-encoded.
            EXPECT_EQ(url.find_first_of("&<{}#?\" "), std::string::npos) << url;
            // The page's behaviour scripts are copied beside its pictures, so it keeps them when
            // it travels.
            EXPECT_EQ(read_text(reports() / "Weekly.files" / name), read_text(templates_folder / name)) << name;
        }
    }
}

TEST_F(report_exporter_test, empty_template_becomes_the_root_directorys_templates)
{
    // An empty template setting, with the registry's root folder set by the fixture.
    settings.template_folder = u"";
    auto profile = make_report_profile(settings);
    ASSERT_EQ(export_with(profile.get()), "");
    EXPECT_EQ(template_of(profile.get()), to_utf16(root().string() + "/templates"));
    EXPECT_TRUE(fs::exists(reports() / "Weekly.html"));
}

TEST_F(report_exporter_test, other_formats_fail_after_the_data_is_loaded)
{
    settings.html_options = false; // HTML format options hold format 2 only
    // Every format other than text (1) and HTML (2) gets the same message.
    for (LONG format : { 0, 3, 4, 5, 6 }) {
        settings.format = format;
        auto profile = make_report_profile(settings);
        EXPECT_EQ(export_with(profile.get()), "currently only text and html formats supported.") << format;
        EXPECT_EQ(report_of(profile.get()), settings.report) << "the report path stays on failure";
    }
    // A missing data file fails with the open error, not the format message, which shows the data
    // is loaded before the format is checked.
    settings.format = 3;
    settings.report = to_utf16((reports() / "missing.xml").string());
    auto missing = make_report_profile(settings);
    EXPECT_EQ(export_with(missing.get()),
        "cannot open '" + (reports() / "missing.xml").string() + "': No such file or directory")
        << "the data file is loaded first";
}

TEST_F(report_exporter_test, failures_name_their_cause)
{
    struct failure_case {
        const char* what;
        std::function<void()> arrange;
        std::string expected; // the beginning of the error text
    };
    // The data file's path, captured by the arrange lambdas below.
    const std::string data = (reports() / "Weekly.xml").string();
    const failure_case cases[] = {
        { "data file missing", [&] { fs::remove(data); }, "cannot open '" + data + "': No such file or directory" },
        { "data file broken", [&] { write_text(data, "<ReportData>\n<Summary>\n</ReportData>\n"); },
            "MSXML parse error 0x8004804c at line 3(pos 14):Opening and ending tag mismatch: Summary line 2 and "
            "ReportData\nfile:"
                + data + "\nline:</ReportData>" },
        { "stage-1 stylesheet missing", [&] { fs::remove(templates() / "report.xsl"); },
            "cannot open '" + (templates() / "report.xsl").string() + "': No such file or directory" },
        { "page stylesheet broken", [&] { write_text(templates() / "report_html.xsl", "<xsl:stylesheet>"); },
            "MSXML parse error 0x" },
        { "stage-1 result not well-formed",
            [&] {
                write_text(templates() / "report.xsl",
                    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                    "<xsl:output method='text'/><xsl:template match='/'>&lt;a&gt;</xsl:template></xsl:stylesheet>");
            },
            "MSXML parse error 0x8004804d at line 1(pos 4):Premature end of data in tag a line 1\nfile:\nline:<a>" },
        { "picture outside its folder",
            [&] {
                // A stylesheet that puts in a picture whose path climbs two folders up. The
                // exporter must refuse it, and nothing is moved.
                write_text(templates() / "report.xsl",
                    "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                    "<xsl:template match='/'><p><img src='../../etc/passwd'/></p></xsl:template></xsl:stylesheet>");
            },
            "filesystem error: refused file reference: the name leads out of its folder" },
    };
    // Each arrange runs after prepare, so each failure is set up on a fresh tree.
    for (const auto& c : cases) {
        prepare();
        c.arrange();
        auto profile = make_report_profile(settings);
        const std::string error = export_with(profile.get());
        EXPECT_EQ(error.substr(0, c.expected.size()), c.expected) << c.what << ": " << error;
        EXPECT_EQ(report_of(profile.get()), settings.report) << c.what;
        EXPECT_FALSE(fs::exists(reports() / "Weekly.html")) << c.what << ": no page is written";
        // The picture staying in the scratch folder shows the failure came before the files step.
        EXPECT_TRUE(fs::exists(scratch_picture())) << c.what << ": nothing is moved";
    }
}

TEST_F(report_exporter_test, tabbed_stylesheet_without_its_behaviour_names_is_out_of_range)
{
    settings.tabbed = true;
    const std::string without_names
        = "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'/>";
    struct case_t {
        std::string text;
        std::string expected;
    };
    // The second case shows the names are wanted in order: tabstrip.htc is found, but a
    // multipage.htc that comes only before it does not count. The third case shows a missing
    // stylesheet gives the same message as one that names neither.
    const case_t cases[] = {
        { without_names, "report_html_tabbed.xsl does not name tabstrip.htc" },
        { "<!-- multipage.htc --> <!-- tabstrip.htc -->" + without_names,
            "report_html_tabbed.xsl does not name multipage.htc" },
        { "", "report_html_tabbed.xsl does not name tabstrip.htc" },
    };
    for (const auto& c : cases) {
        if (c.text.empty())
            fs::remove(templates() / "report_html_tabbed.xsl");
        else
            write_text(templates() / "report_html_tabbed.xsl", c.text);
        auto profile = make_report_profile(settings);
        try {
            report_exporter_t exporter;
            exporter.export_report(nullptr, profile.get());
            // ADD_FAILURE rather than FAIL, so the remaining cases still run.
            ADD_FAILURE() << c.expected;
        } catch (const std::out_of_range& error) {
            EXPECT_EQ(error.what(), c.expected);
        }
    }
}

TEST_F(report_exporter_test, options_that_cannot_make_a_report)
{
    settings.html_options = false;
    auto plain = make_report_profile(settings);
    try {
        report_exporter_t exporter;
        exporter.export_report(nullptr, plain.get());
        FAIL() << "HTML needs HTML format options";
    } catch (const com_error& error) {
        EXPECT_EQ(error.code(), E_NOINTERFACE);
        EXPECT_STREQ(error.what(),
            "the profile's format is HTML, but its format options are plain ones (FormatOptions, not "
            "HtmlFormatOptions) (error 0x80004002)");
    }

    settings.html_options = true;
    auto profile = make_report_profile(settings);
    // Clearing the export options leaves the profile with none.
    check(profile->put_export_options(nullptr));
    try {
        report_exporter_t exporter;
        exporter.export_report(nullptr, profile.get());
        FAIL();
    } catch (const com_error& error) {
        EXPECT_EQ(error.code(), E_INVALIDARG);
        EXPECT_STREQ(error.what(), "No export options specified");
    }

    com_ptr<IExportOptions> empty_options;
    // A newly created export options object, holding no format options, passed explicitly as the
    // first argument.
    check(CoCreateInstance(make_guid("87A1044F-5320-49ED-84F8-73DFBE459715"), nullptr, CLSCTX_ALL, IExportOptions::iid,
        empty_options.put_void()));
    try {
        report_exporter_t exporter;
        exporter.export_report(empty_options.get(), profile.get());
        FAIL();
    } catch (const com_error& error) {
        EXPECT_EQ(error.code(), E_INVALIDARG);
        EXPECT_STREQ(error.what(), "Format options not specified");
    }
}

} // namespace

namespace {

// A run that fails after an earlier one leaves that run's page and companion folder exactly as
// they were: nothing of the new report is put in place, and no partly made file stays.
TEST_F(report_exporter_test, a_failed_export_leaves_the_previous_report_as_it_was)
{
    ASSERT_EQ(export_with(make_report_profile(settings).get()), "");
    const auto earlier = report_files();
    // The baseline must hold the moved chart, so the comparisons below cover the companion
    // folder's contents too.
    ASSERT_TRUE(earlier.count("Weekly.files/daily.png"));
    const fs::path files = reports() / "Weekly.files";

    struct failure_case {
        const char* what;
        std::function<void()> arrange;
        std::string expected; // the beginning of the error text
    };
    const failure_case cases[] = {
        { "page stylesheet broken", [&] { write_text(templates() / "report_html.xsl", "<xsl:stylesheet>"); },
            "MSXML parse error 0x" },
        { "a chart the page shows is gone", [&] { fs::remove(scratch_picture()); },
            "cannot move " + scratch_picture().string() + " into " + files.string() + ": No such file or directory" },
        { "a style sheet that cannot be read",
            [&] {
                // A folder standing in the style sheet's place makes the copy fail with "Is a
                // directory".
                fs::remove(templates() / "report.css");
                fs::create_directory(templates() / "report.css");
            },
            "cannot copy " + (templates() / "report.css").string() + " into " + files.string() + ": Is a directory" },
    };
    for (const auto& c : cases) {
        // With kept, the earlier page and folder stay while the new data (20000 requests) and
        // picture differ. Any partial replacement would therefore show up in report_files.
        prepare(earlier_report::kept);
        c.arrange();
        auto profile = make_report_profile(settings);
        const std::string error = export_with(profile.get());
        EXPECT_EQ(error.substr(0, c.expected.size()), c.expected) << c.what << ": " << error;
        EXPECT_EQ(report_files(), earlier) << c.what;
        EXPECT_EQ(report_of(profile.get()), settings.report) << c.what;
    }
}

TEST_F(report_exporter_test, a_file_named_like_the_companion_folder_fails_before_the_page_is_replaced)
{
    ASSERT_EQ(export_with(make_report_profile(settings).get()), "");
    const std::string page = read_text(reports() / "Weekly.html");
    fs::remove_all(reports() / "Weekly.files");
    // A plain file takes the companion folder's name.
    write_text(reports() / "Weekly.files", "not a folder");
    prepare(earlier_report::kept);
    try {
        report_exporter_t exporter;
        exporter.export_report(nullptr, make_report_profile(settings).get());
        ADD_FAILURE() << "a file was taken for the companion folder";
    } catch (const fs::filesystem_error& error) {
        // The error is not_a_directory on the companion path, and it is thrown before the page is
        // written, so the earlier page remains byte for byte.
        EXPECT_EQ(error.code(), std::errc::not_a_directory) << error.what();
        EXPECT_EQ(error.path1(), reports() / "Weekly.files");
    }
    EXPECT_EQ(read_text(reports() / "Weekly.html"), page);
    EXPECT_EQ(read_text(reports() / "Weekly.files"), "not a folder");
}

// A leading dot belongs to the name, and a name as long as a file name may be still makes its
// page, companion folder and data file.
TEST_F(report_exporter_test, report_names_keep_a_leading_dot_and_may_be_long)
{
    struct name_case {
        std::string data; // the data file's name
        std::string page;
        std::string files;
    };
    // The longest case is 245 characters plus .files, which makes 251 bytes, the longest name
    // here. ".hidden" has no extension after its dot, so its whole name is the stem and the page
    // is .hidden.html, not a bare .html.
    const name_case cases[] = {
        { ".hidden.xml", ".hidden.html", ".hidden.files" },
        { ".hidden", ".hidden.html", ".hidden.files" },
        { std::string(231, 'w') + ".xml", std::string(231, 'w') + ".html", std::string(231, 'w') + ".files" },
        { std::string(245, 'w') + ".xml", std::string(245, 'w') + ".html", std::string(245, 'w') + ".files" },
    };
    for (const auto& c : cases) {
        prepare();
        fs::copy_file(reports() / "Weekly.xml", reports() / c.data, fs::copy_options::overwrite_existing);
        settings.report = to_utf16((reports() / c.data).string());
        auto profile = make_report_profile(settings);
        ASSERT_EQ(export_with(profile.get()), "") << c.page.size() << " bytes";
        EXPECT_EQ(report_of(profile.get()), to_utf16((reports() / c.page).string()));
        EXPECT_NE(read_text(reports() / c.page).find("<page kind=\"single\">"), std::string::npos) << c.page;
        EXPECT_EQ(read_text(reports() / c.files / "daily.png"), "picture") << c.files;
        EXPECT_FALSE(fs::exists(reports() / ".html")) << c.page;
        // Removed so the next case starts without them; prepare clears only Weekly's files.
        fs::remove(reports() / c.page);
        fs::remove_all(reports() / c.files);
    }
}

// A tmpfs of the test's own that fills up, where the tests may mount one (as root).
class full_disk {
public:
    explicit full_disk(const fs::path& where, const char* size)
        : folder(where)
    {
        fs::create_directories(folder);
        const std::string options = std::string("size=") + size;
        // Mounting needs privilege. If it fails, the reason is kept and the test skips instead of
        // failing.
        if (::mount("brimvale-test", folder.c_str(), "tmpfs", 0, options.c_str()) == 0)
            mounted = true;
        else
            why = std::string("cannot mount a small file system to fill: ") + std::strerror(errno);
    }
    ~full_disk()
    {
        // MNT_DETACH unmounts lazily, so a handle still open does not block teardown.
        if (mounted)
            ::umount2(folder.c_str(), MNT_DETACH);
    }
    bool mounted { false };
    std::string why;

private:
    fs::path folder;
};

// A full disk in the middle of the files step: the partly copied picture is removed, the message
// names it and the cause, and the earlier report stays.
TEST_F(report_exporter_test, a_full_disk_leaves_no_partly_copied_file)
{
    const fs::path disk = reports() / "disk";
    // 192k leaves room for the first report but not for the 512 KiB chart written later.
    full_disk full(disk, "192k");
    if (!full.mounted)
        GTEST_SKIP() << full.why;
    fs::copy_file(reports() / "Weekly.xml", disk / "Weekly.xml");
    settings.report = to_utf16((disk / "Weekly.xml").string());
    ASSERT_EQ(export_with(make_report_profile(settings).get()), "");
    const std::string page = read_text(disk / "Weekly.html");
    const std::string css = read_text(disk / "Weekly.files" / "report.css");

    prepare(earlier_report::kept);
    // A chart larger than the disk has room for, in the scratch folder on another file system.
    write_text(scratch_picture(), std::string(512 * 1024, 'p'));
    const std::string error = export_with(make_report_profile(settings).get());
    // The message says copy rather than move, because the picture comes from another file system.
    EXPECT_EQ(error,
        "cannot copy " + scratch_picture().string() + " into " + (disk / "Weekly.files").string()
            + ": No space left on device");
    EXPECT_EQ(read_text(disk / "Weekly.html"), page);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(disk / "Weekly.files"))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Only the two earlier files remain, with their earlier contents.
    EXPECT_EQ(names, (std::vector<std::string> { "daily.png", "report.css" })) << "no partly copied file";
    EXPECT_EQ(read_text(disk / "Weekly.files" / "daily.png"), "picture");
    EXPECT_EQ(read_text(disk / "Weekly.files" / "report.css"), css);
}

} // namespace
