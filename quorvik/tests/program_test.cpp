// The quorvik program as a process, without a display, each run under a time limit: it makes
// the report of a profile file with the real log parser and exits 0, or shows the error on
// standard error and exits 1; with nothing to run it ends at once instead of waiting.
#include <gtest/gtest.h>

#include <QProcess>
#include <QUrl>

#include <fstream>

#include "platform/registry_key.h"
#include "support/product_settings.h"
#include "support/product_setup.h"
#include "testing/run_program.h"

namespace fs = std::filesystem;

namespace {

struct process_result {
    int exit_code { -1 };
    std::string err;
    std::string out;
};

// Runs the program with the test's store. `display` false also removes the platform choice,
// so the program must find out itself that there is no display.
process_result run_quorvik(const std::vector<std::string>& arguments, const fs::path& folder,
    bool display_unset = false, bool runtime_unset = false,
    const std::vector<std::pair<QString, QString>>& environment_added = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove("DISPLAY");
    environment.remove("WAYLAND_DISPLAY");
    if (display_unset)
        environment.remove("QT_QPA_PLATFORM");
    else
        environment.insert("QT_QPA_PLATFORM", "offscreen");
    // A private runtime folder of the test's own, which Qt and the temporary files want; or none,
    // as under cron, with the system's temporary folder in the test's folder.
    const fs::path runtime = folder / "runtime";
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    if (runtime_unset) {
        environment.remove("XDG_RUNTIME_DIR");
        environment.insert("TMPDIR", QString::fromStdString(runtime.string()));
    } else {
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
    }
    for (const auto& [name, value] : environment_added)
        environment.insert(name, value);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(folder.string()));
    QStringList list;
    for (const auto& argument : arguments)
        list << QString::fromStdString(argument);
    process.start(QString::fromStdString((test_program_folder() / "quorvik").string()), list);
    process_result result;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "quorvik did not finish";
        return result;
    }
    result.exit_code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.err = process.readAllStandardError().toStdString();
    result.out = process.readAllStandardOutput().toStdString();
    return result;
}

// A tabbed HTML profile (with the small test stylesheets) reading `log`, with its report file given as its URL.
std::string profile_file(const fs::path& log, const fs::path& report, bool with_url = true, bool with_report = true)
{
    return "<?xml version=\"1.0\"?>\n<Profiles xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
           "<Profile Name=\"Sample\" Description=\"\" WorkDir=\"\" Template=\""
        + source_path("quorvik/tests/data/templates").string() + "\" ReportDir=\""
        + (with_report ? report.string() : "")
        + "\" TypeName=\"\"><TimeRange Id=\"trAll\"/>"
          "<ImportOptions Format=\"auto\" TopCount=\"20\"><LogFile Path=\""
        + log.string()
        + "\"/></ImportOptions>"
          "<ExportOptions Title=\"Sample\"><HtmlFormatOptions Format=\"ffHtml\" Tabbed=\"true\"/><URLLocation URL=\""
        + (with_url ? report.string() : std::string()) + "\" UserName=\"\" Password=\"\"/></ExportOptions></Profile></Profiles>\n";
}

class program_test : public ::testing::Test {
protected:
    program_test()
    {
        product.registry.register_library("liblogparser.so");
        fs::copy_file(source_path("root/complete.xml"), product.root / "complete.xml");
        fs::copy_file(source_path("root/robot_agents.txt"), product.root / "robot_agents.txt");
        log = product.base / "access.log";
        std::ofstream(log)
            << "10.0.0.1 - - [17/May/2015:10:05:03 +0000] \"GET /index.html HTTP/1.1\" 200 512 \"-\" \"Mozilla/5.0\"\n"
               "10.0.0.2 - - [17/May/2015:10:06:03 +0000] \"GET /missing HTTP/1.1\" 404 100 \"-\" \"curl/7.0\"\n";
    }

    fs::path write_profile(const std::string& text)
    {
        const fs::path file = product.base / "Sample.quorvik";
        std::ofstream(file) << text;
        return file;
    }

    product_setup product;
    fs::path log;
};

} // namespace

TEST_F(program_test, makes_the_report_of_a_profile_file_and_exits_0)
{
    const fs::path report = product.base / "reports" / "Sample.xml";
    fs::create_directories(report.parent_path());
    const fs::path file = write_profile(profile_file(log, report));
    const auto result = run_quorvik({ "-ignored=1", file.string(), "second.quorvik" }, product.base);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    // The small test stylesheets show the number of requests and the parser's charts.
    const std::string page = read_text_file(product.base / "reports" / "Sample.html");
    EXPECT_NE(page.find("<p>2</p>"), std::string::npos) << page.substr(0, 400);
    const fs::path files = product.base / "reports" / "Sample.files";
    EXPECT_TRUE(fs::is_regular_file(files / "report.css"));
    EXPECT_GT(std::distance(fs::directory_iterator(files), fs::directory_iterator()), 1) << "charts moved in";
    EXPECT_NE(read_text_file(file).find((product.base / "reports" / "Sample.html").string()), std::string::npos)
        << "the profile file keeps the finished report";
}

// The libraries a run loaded, as the dynamic loader's trace of it names them.
std::string loaded_libraries(const fs::path& trace_folder)
{
    std::string names;
    for (const auto& entry : fs::directory_iterator(trace_folder)) {
        std::ifstream trace(entry.path());
        for (std::string line; std::getline(trace, line);)
            if (auto at = line.find("file="); at != std::string::npos)
                names += line.substr(at + 5, line.find(' ', at) - at - 5) + "\n";
    }
    return names;
}

// A run without a display pays for no window: it loads neither Qt nor the windowed program.
// A run with a display (here one whose first platform fails over to offscreen) loads the
// windowed program, and both make the same report.
TEST_F(program_test, only_a_run_with_a_display_loads_the_windowed_program)
{
    struct platform_case {
        const char* what;
        const char* platform;
        bool windowed;
    };
    const platform_case cases[] = {
        { "offscreen", "offscreen", false },
        { "offscreen with options", "offscreen:fontengine=freetype", false },
        { "minimal", "minimal", false },
        { "a display first", "wayland;offscreen", true },
    };
    for (const auto& c : cases) {
        const fs::path folder = product.base / c.what;
        const fs::path trace = folder / "trace";
        fs::create_directories(trace);
        const fs::path file = folder / "Sample.quorvik";
        std::ofstream(file) << profile_file(log, folder / "Sample.xml");
        const auto result = run_quorvik({ file.string() }, folder, false, false,
            { { "QT_QPA_PLATFORM", c.platform }, { "LD_DEBUG", "files" },
                { "LD_DEBUG_OUTPUT", QString::fromStdString((trace / "ld").string()) } });
        EXPECT_EQ(result.exit_code, 0) << c.what << ": " << result.err;
        EXPECT_NE(read_text_file(folder / "Sample.html").find("<p>2</p>"), std::string::npos) << c.what;
        const std::string loaded = loaded_libraries(trace);
        EXPECT_NE(loaded.find("liblogparser.so"), std::string::npos) << c.what << ": no trace of the run";
        EXPECT_EQ(loaded.find("libquorvik-gui.so") != std::string::npos, c.windowed) << c.what << ":\n" << loaded;
        EXPECT_EQ(loaded.find("libQt6") != std::string::npos, c.windowed) << c.what << ":\n" << loaded;
    }
}

TEST_F(program_test, errors_go_to_standard_error_and_exit_1)
{
    struct error_case {
        const char* what;
        std::string profile; // empty: no file at all
        std::string expected;
    };
    const fs::path report = product.base / "Sample.xml";
    const error_case cases[] = {
        { "missing file", "",
            "Error: cannot open '" + (product.base / "absent.quorvik").string() + "': No such file or directory\n" },
        { "a log file given as the profile", "10.0.0.1 - - [17/May/2015:10:05:03 +0000] \"GET / HTTP/1.1\" 200 1\n",
            "Error: not a report profile file: " + (product.base / "Sample.quorvik").string() + "\n" },
        { "no profile", "<?xml version=\"1.0\"?>\n<Profiles/>\n",
            "Error: not a valid Brimvale Analyzer profile file\n" },
        // The parser's error event about the log, then the failure of the run.
        { "failing parser", profile_file(product.base / "no-such.log", report),
            "Error: Cannot read " + (product.base / "no-such.log").string()
                + ": No such file or directory\nError: No readable log file found" },
        { "no report file and nobody to ask", profile_file(log, report, false), "Error: No report file name specified\n" },
    };
    for (const auto& c : cases) {
        const fs::path file = c.profile.empty() ? product.base / "absent.quorvik" : write_profile(c.profile);
        const auto result = run_quorvik({ file.string() }, product.base);
        EXPECT_EQ(result.exit_code, 1) << c.what;
        EXPECT_EQ(result.err.rfind(c.expected, 0), 0u) << c.what << ": " << result.err;
        if (c.expected.ends_with("\n"))
            EXPECT_EQ(result.err, c.expected) << c.what << ": nothing else on standard error";
        EXPECT_FALSE(fs::exists(product.base / "Sample.html")) << c.what;
    }
}

TEST_F(program_test, without_a_display_the_new_report_dialog_does_not_wait)
{
    const auto result = run_quorvik({}, product.base, true);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("no display"), std::string::npos) << result.err;
}

// A scheduler must never see 0 without a report: Qt's options, which take a value, do not take
// the profile file for theirs, and --help or --version after it are not read.
TEST_F(program_test, the_profile_file_is_found_whatever_stands_around_it)
{
    const fs::path report = product.base / "reports" / "Sample.xml";
    fs::create_directories(report.parent_path());
    const fs::path file = write_profile(profile_file(log, report));
    struct line_case {
        std::vector<std::string> arguments;
    };
    const line_case cases[] = {
        { { "-style", file.string() } },
        { { "-stylesheet", file.string() } },
        { { "-session", file.string() } },
        { { "-qwindowtitle", file.string() } },
        { { "-platformtheme", file.string() } },
        { { "-platform", file.string() } },
        { { "--platform=offscreen", file.string(), "--help" } },
        { { file.string(), "--version" } },
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& argument : c.arguments)
            line += " " + argument;
        fs::remove(product.base / "reports" / "Sample.html");
        const auto result = run_quorvik(c.arguments, product.base);
        EXPECT_EQ(result.exit_code, 0) << line << ": " << result.err;
        EXPECT_EQ(result.out, "") << line;
        EXPECT_TRUE(fs::exists(product.base / "reports" / "Sample.html")) << line << ": " << result.err;
    }
    // Before the profile file they answer, and nothing is run.
    fs::remove(product.base / "reports" / "Sample.html");
    const auto help = run_quorvik({ "--help", file.string() }, product.base);
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.starts_with("usage: quorvik")) << help.out;
    EXPECT_FALSE(fs::exists(product.base / "reports" / "Sample.html"));
    // A Qt option's value is a plain argument, so it is taken for the profile file: the run fails
    // and says so, rather than making nothing with exit code 0.
    const auto platform = run_quorvik({ "-platform", "offscreen", file.string() }, product.base);
    EXPECT_EQ(platform.exit_code, 1);
    EXPECT_NE(platform.err.find("offscreen"), std::string::npos) << platform.err;
}

// What cron runs: no display, no runtime folder, another working folder. The report is made,
// every warning of the parser is on standard error, and Qt adds nothing there.
TEST_F(program_test, an_unattended_run_reports_its_warnings_and_nothing_else)
{
    const fs::path report = product.base / "reports" / "Sample.xml";
    fs::create_directories(report.parent_path());
    const fs::path junk = product.base / "junk.log";
    std::ofstream(junk) << "not a log line\nnor this\n";
    std::string text = profile_file(log, report);
    const std::string log_element = "<LogFile Path=\"" + log.string() + "\"/>";
    text.replace(text.find(log_element), log_element.size(), log_element + "<LogFile Path=\"" + junk.string() + "\"/>");
    const fs::path file = write_profile(text);
    const fs::path elsewhere = product.base / "elsewhere";
    fs::create_directories(elsewhere);
    const auto result = run_quorvik({ file.string() }, elsewhere, true, true);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(fs::exists(product.base / "reports" / "Sample.html"));
    EXPECT_EQ(result.err, "Warning: " + junk.string() + ": 2 malformed lines skipped, the first at line 1\n");
    EXPECT_NE(read_text_file(elsewhere / "tasklog.txt").find("Warning:" + junk.string()), std::string::npos);
}

// The URL is the remembered report file: a profile that names no report of its own makes its
// report there.
TEST_F(program_test, a_profile_with_only_a_url_makes_its_report_there)
{
    const fs::path report = product.base / "reports" / "Sample.xml";
    fs::create_directories(report.parent_path());
    const fs::path file = write_profile(profile_file(log, report, true, false));
    const auto result = run_quorvik({ file.string() }, product.base);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_TRUE(fs::exists(product.base / "reports" / "Sample.html")) << result.err;
}

// Report names that a URL would read otherwise: every picture and style sheet of the page is
// found where the page refers to it.
TEST_F(program_test, report_names_with_url_characters_keep_their_pictures)
{
    for (const std::string name : { "Week #1", "what?", "100% done" }) {
        const fs::path report = product.base / "reports" / (name + ".xml");
        fs::create_directories(report.parent_path());
        const fs::path file = write_profile(profile_file(log, report));
        const auto result = run_quorvik({ file.string() }, product.base);
        ASSERT_EQ(result.exit_code, 0) << name << ": " << result.err;
        const fs::path page_file = product.base / "reports" / (name + ".html");
        const std::string page = read_text_file(page_file);
        int references = 0;
        for (const std::string attribute : { "src=\"", "href=\"" }) {
            for (auto at = page.find(attribute); at != std::string::npos; at = page.find(attribute, at + 1)) {
                const auto start = at + attribute.size();
                const std::string reference = page.substr(start, page.find('"', start) - start);
                if (reference.find(".files/") == std::string::npos)
                    continue;
                ++references;
                // As a browser resolves it against the page's own file URL.
                const QUrl resolved = QUrl::fromLocalFile(QString::fromStdString(page_file.string()))
                                          .resolved(QUrl(QString::fromStdString(reference)));
                EXPECT_TRUE(fs::is_regular_file(resolved.toLocalFile().toStdString()))
                    << name << ": " << reference << " -> " << resolved.toLocalFile().toStdString();
            }
        }
        EXPECT_GT(references, 1) << name << ": " << page.substr(0, 400);
    }
}
