// The files of a run, as a scheduler and the other users of a machine meet them: the program runs
// as a process with the real log parser, without a display. A run that fails, is stopped or is
// killed leaves the previous report whole and no scratch behind; a second run of a profile being
// run stops; links another user planted are not followed; a temporary folder another user took
// does not stop the run.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>

#include "common/unique_fd.h"
#include "common/utf.h"
#include "platform/xml.h"
#include "support/product_settings.h"
#include "support/product_setup.h"
#include "testing/other_user.h"
#include "testing/run_program.h"

namespace fs = std::filesystem;

namespace {

constexpr int run_limit_ms = 60000; // ends a run that hangs

struct quorvik_run {
    int exit_code { -1 }; // -1: ended by a signal it did not handle
    std::string err;
};

class report_files_test : public ::testing::Test {
protected:
    report_files_test()
    {
        product.registry.register_library("liblogparser.so");
        fs::copy_file(source_path("root/complete.xml"), product.root / "complete.xml");
        // The robot list, so that the runs warn of nothing and standard error holds only what a
        // test expects.
        fs::copy_file(source_path("root/robot_agents.txt"), product.root / "robot_agents.txt");
        fs::copy(source_path("quorvik/tests/data/templates"), templates);
        fs::create_directories(reports);
        fs::create_directories(runtime);
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        write_log(2);
        write_profile(reports / "Sample.xml");
    }

    // A log of `lines` requests.
    void write_log(int lines)
    {
        std::ofstream out(log);
        for (int line = 0; line < lines; ++line)
            out << "10.0.0." << line % 250 << " - - [17/May/2015:10:" << 10 + line % 50 << ":03 +0000] \"GET /page"
                << line % 7 << ".html HTTP/1.1\" 200 512 \"-\" \"Mozilla/5.0\"\n";
    }

    // A tabbed HTML profile reading the log, its report file given as its URL, made with the
    // small test stylesheets unless told otherwise.
    void write_profile(const fs::path& report, const fs::path& template_folder = {})
    {
        std::ofstream(profile)
            << "<?xml version=\"1.0\"?>\n<Profiles xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
               "<Profile Name=\"Sample\" Description=\"\" WorkDir=\"\" Template=\""
            << (template_folder.empty() ? templates : template_folder).string() << "\" ReportDir=\"" << report.string()
            << "\" TypeName=\"\"><TimeRange Id=\"trAll\"/><ImportOptions Format=\"auto\" TopCount=\"20\"><LogFile "
               "Path=\""
            << log.string()
            << "\"/></ImportOptions><ExportOptions Title=\"Sample\"><HtmlFormatOptions Format=\"ffHtml\" "
               "Tabbed=\"true\"/><URLLocation URL=\""
            << report.string() << "\" UserName=\"\" Password=\"\"/></ExportOptions></Profile></Profiles>\n";
    }

    // The program, started without a display in `folder` with the test's store and a private
    // runtime folder; `environment` adds or (with an empty value) removes variables.
    std::unique_ptr<QProcess> start(const fs::path& folder, const std::map<std::string, std::string>& environment = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment variables = QProcessEnvironment::systemEnvironment();
        variables.remove("DISPLAY");
        variables.remove("WAYLAND_DISPLAY");
        variables.insert("QT_QPA_PLATFORM", "offscreen");
        variables.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        for (const auto& [name, value] : environment) {
            if (value.empty())
                variables.remove(QString::fromStdString(name));
            else
                variables.insert(QString::fromStdString(name), QString::fromStdString(value));
        }
        process->setProcessEnvironment(variables);
        process->setWorkingDirectory(QString::fromStdString(folder.string()));
        process->start(QString::fromStdString((test_program_folder() / "quorvik").string()),
            { QString::fromStdString(profile.string()) });
        EXPECT_TRUE(process->waitForStarted());
        return process;
    }

    static quorvik_run finish(QProcess& process)
    {
        if (!process.waitForFinished(run_limit_ms)) {
            process.kill();
            process.waitForFinished();
            ADD_FAILURE() << "quorvik did not finish";
        }
        return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardError().toStdString() };
    }

    quorvik_run run(const std::map<std::string, std::string>& environment = {}, const fs::path& folder = {})
    {
        auto process = start(folder.empty() ? product.base : folder, environment);
        return finish(*process);
    }

    // The page and everything in its companion folder, hidden names included, byte for byte.
    std::map<std::string, std::string> report_files(const std::string& name = "Sample") const
    {
        std::map<std::string, std::string> files;
        if (fs::exists(reports / (name + ".html")))
            files[name + ".html"] = read_text_file(reports / (name + ".html"));
        if (fs::is_directory(reports / (name + ".files")))
            for (const auto& entry : fs::recursive_directory_iterator(reports / (name + ".files")))
                files[fs::relative(entry.path(), reports).string()]
                    = entry.is_directory() ? std::string("(folder)") : read_text_file(entry.path());
        return files;
    }

    // What is left in the scratch folder.
    std::vector<std::string> scratch_names() const
    {
        std::vector<std::string> names;
        if (fs::is_directory(runtime / "quorvik.tmp"))
            for (const auto& entry : fs::directory_iterator(runtime / "quorvik.tmp"))
                names.push_back(entry.path().filename().string());
        return names;
    }

    product_setup product;
    fs::path templates { product.base / "templates" };
    fs::path reports { product.base / "reports" };
    fs::path runtime { product.base / "runtime" };
    fs::path log { product.base / "access.log" };
    fs::path profile { product.base / "Sample.quorvik" };
};

// The number of requests in a report data file.
std::string requests_in(const fs::path& data)
{
    const std::string text = read_text_file(data);
    const auto start = text.find("Requests=\"");
    return start == std::string::npos ? "" : text.substr(start + 10, text.find('"', start + 10) - start - 10);
}

// Waits until a file named `name` is moved into `folder` (as an atomic save puts it in place).
class arrival_t {
public:
    arrival_t(const fs::path& folder, std::string name)
        : fd(::inotify_init1(IN_CLOEXEC))
        , name(std::move(name))
    {
        ::inotify_add_watch(fd, folder.c_str(), IN_MOVED_TO);
    }
    ~arrival_t() { ::close(fd); }
    bool wait()
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd ready { fd, POLLIN, 0 };
            if (::poll(&ready, 1, run_limit_ms) != 1)
                return false;
            ssize_t length = ::read(fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < length;) {
                auto* event = reinterpret_cast<inotify_event*>(buffer + at);
                if (event->len && name == event->name)
                    return true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd;
    std::string name;
};

} // namespace

// A run whose export fails after a good one: the good report stays byte for byte, the data file
// is the new run's (never older than the report), and the run's charts are not left in the
// scratch folder. The next good run makes the report from the new data.
TEST_F(report_files_test, a_failed_rerun_keeps_the_previous_report)
{
    ASSERT_EQ(run().exit_code, 0);
    const auto earlier = report_files();
    ASSERT_NE(earlier.at("Sample.html").find("<p>2</p>"), std::string::npos);
    EXPECT_EQ(requests_in(reports / "Sample.xml"), "2");

    write_log(5);
    const std::string good_stylesheet = read_text_file(templates / "report_html_tabbed.xsl");
    std::ofstream(templates / "report_html_tabbed.xsl") << "<xsl:stylesheet> tabstrip.htc multipage.htc";
    const quorvik_run failed = run();
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.err.rfind("Error: MSXML parse error", 0), 0u) << failed.err;
    EXPECT_EQ(report_files(), earlier) << "the failed run changed the report before it";
    EXPECT_EQ(requests_in(reports / "Sample.xml"), "5") << "the data file is the latest run's";
    EXPECT_EQ(scratch_names(), std::vector<std::string> {}) << "the failed run left its charts";

    std::ofstream(templates / "report_html_tabbed.xsl") << good_stylesheet;
    ASSERT_EQ(run().exit_code, 0);
    EXPECT_NE(read_text_file(reports / "Sample.html").find("<p>5</p>"), std::string::npos);
    EXPECT_EQ(scratch_names(), std::vector<std::string> {});
}

// A reader that has the page open while the report is made again (a browser loading it, a mail
// program attaching it) goes on reading the whole earlier page: the new page takes the name in
// one step and the earlier file is never rewritten in place, so no one sees half a page.
TEST_F(report_files_test, a_rerun_replaces_the_page_without_rewriting_the_open_one)
{
    ASSERT_EQ(run().exit_code, 0);
    const std::string earlier = read_text_file(reports / "Sample.html");
    ASSERT_NE(earlier.find("<p>2</p>"), std::string::npos);
    const unique_fd reader(::open((reports / "Sample.html").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(reader);

    write_log(5);
    ASSERT_EQ(run().exit_code, 0);
    EXPECT_NE(read_text_file(reports / "Sample.html").find("<p>5</p>"), std::string::npos);
    std::string seen(earlier.size() + 1, '\0');
    const ssize_t got = ::pread(reader.get(), seen.data(), seen.size(), 0);
    seen.resize(got < 0 ? 0 : static_cast<size_t>(got));
    EXPECT_EQ(seen, earlier) << "the earlier page was rewritten in place";
}

// SIGINT or SIGTERM while the page is being made: the run ends with 128 plus the signal, the
// earlier report stays whole, and the run's charts go from the scratch folder.
TEST_F(report_files_test, a_stopped_run_removes_its_files_and_keeps_the_old_report)
{
    ASSERT_EQ(run().exit_code, 0);
    const auto earlier = report_files();
    // A page stylesheet that takes its time, so the stop comes while the export works.
    const std::string good_stylesheet = read_text_file(templates / "report_html_tabbed.xsl");
    std::string slow = good_stylesheet;
    slow.replace(slow.find("<xsl:template match=\"/\">"), 24,
        "<xsl:template name=\"spin\"><xsl:param name=\"n\"/><xsl:if test=\"$n &gt; 0\">"
        "<xsl:call-template name=\"spin\"><xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template>"
        "<xsl:call-template name=\"spin\"><xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template>"
        "</xsl:if></xsl:template>"
        "<xsl:template match=\"/\"><xsl:call-template name=\"spin\"><xsl:with-param name=\"n\" select=\"24\"/>"
        "</xsl:call-template>");
    std::ofstream(templates / "report_html_tabbed.xsl") << slow;

    struct stop_case {
        int signal;
        int exit_code;
    };
    for (const auto& c : { stop_case { SIGINT, 130 }, stop_case { SIGTERM, 143 } }) {
        write_log(3 + c.signal);
        arrival_t data_written(reports, "Sample.xml");
        auto process = start(product.base);
        ASSERT_TRUE(data_written.wait()) << "the parser wrote no data";
        ASSERT_FALSE(scratch_names().empty()) << "the parser's charts are in the scratch folder";
        ASSERT_EQ(::kill(static_cast<pid_t>(process->processId()), c.signal), 0);
        const quorvik_run stopped = finish(*process);
        EXPECT_EQ(stopped.exit_code, c.exit_code) << stopped.err;
        EXPECT_EQ(
            stopped.err, std::string("quorvik: stopped by ") + (c.signal == SIGINT ? "SIGINT" : "SIGTERM") + "\n");
        EXPECT_EQ(report_files(), earlier) << c.signal;
        EXPECT_EQ(scratch_names(), std::vector<std::string> {}) << c.signal;
    }
}

// A scheduler starting a profile while the last run of it still works: the second run says so
// on standard error and exits 1 without touching anything.
TEST_F(report_files_test, a_second_run_of_a_profile_being_run_exits_1)
{
    const int held = ::open(profile.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    const quorvik_run second = run();
    ::close(held);
    EXPECT_EQ(second.exit_code, 1);
    EXPECT_EQ(second.err, "Error: the profile " + profile.string() + " is already being run\n");
    EXPECT_FALSE(fs::exists(reports / "Sample.html"));
    EXPECT_FALSE(fs::exists(reports / "Sample.xml"));
}

// Another user took /tmp/brimvale-<uid> first: the run goes on in the user's cache folder.
TEST_F(report_files_test, a_temp_folder_another_user_took_does_not_block_runs)
{
    const fs::path system_temp = product.base / "tmp";
    fs::create_directories(system_temp / "elsewhere");
    const fs::path taken = system_temp / ("brimvale-" + std::to_string(::geteuid()));
    std::string why;
    if (auto other = other_user(why)) {
        fs::create_directory(taken);
        ASSERT_EQ(::chown(taken.c_str(), other->uid, other->gid), 0);
    } else {
        fs::create_directory_symlink(system_temp / "elsewhere", taken);
    }
    const fs::path cache = product.base / "cache";
    const fs::path debug = product.base / "debug.txt";
    const quorvik_run result = run({ { "XDG_RUNTIME_DIR", "" }, { "TMPDIR", system_temp.string() },
        { "XDG_CACHE_HOME", cache.string() }, { "BRIMVALE_DEBUG", debug.string() } });
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(read_text_file(reports / "Sample.html").find("<p>2</p>"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(cache / "brimvale" / "quorvik.tmp"));
    EXPECT_NE(read_text_file(debug).find("temporary folder " + taken.string() + " refused"), std::string::npos);
    EXPECT_TRUE(fs::is_empty(system_temp / "elsewhere"));
}

// Links another user planted in a folder everyone can write (a shared /tmp, a group folder),
// one at a time: the task log, the data, the page and the companion folder. Each run refuses
// with the link's name and exit 1, and the victim's files stay as they were.
TEST_F(report_files_test, links_another_user_planted_are_not_followed)
{
    std::string why;
    auto other = other_user(why);
    if (!other)
        GTEST_SKIP() << why;
    const fs::path shared = product.base / "shared";
    fs::create_directory(shared);
    fs::permissions(product.base, fs::perms::all, fs::perm_options::add); // the other user may enter
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const fs::path victim = product.base / "victim";
    fs::create_directories(victim / "photos");
    write_profile(shared / "W.xml");

    struct planted_case {
        const char* link;
        fs::path target;
    };
    const planted_case cases[] = {
        { "tasklog.txt", victim / ".profile" },
        { "W.xml", victim / "notes.txt" },
        { "W.html", victim / "notes2.txt" },
        { "W.files", victim / "photos" },
    };
    for (const auto& c : cases) {
        for (const char* name : { ".profile", "notes.txt", "notes2.txt" })
            std::ofstream(victim / name) << "the victim's " << name;
        for (const auto& entry : fs::directory_iterator(shared))
            fs::remove_all(entry.path());
        const fs::path link = shared / c.link;
        ASSERT_TRUE(as_other_user(*other, [&] { return ::symlink(c.target.c_str(), link.c_str()) == 0; })) << c.link;

        const quorvik_run result = run({}, shared);
        EXPECT_EQ(result.exit_code, 1) << c.link;
        EXPECT_EQ(result.err, "Error: refusing to follow " + link.string() + ": the link belongs to another user\n")
            << c.link;
        for (const char* name : { ".profile", "notes.txt", "notes2.txt" })
            EXPECT_EQ(read_text_file(victim / name), std::string("the victim's ") + name) << c.link;
        EXPECT_TRUE(fs::is_empty(victim / "photos")) << c.link;
        EXPECT_TRUE(fs::is_symlink(link)) << c.link;
    }
}

// Runs killed at moments spread over a run (SIGKILL and SIGTERM in turn) while the report of one
// profile is made again and again with the product's own templates: the page is whole every
// time, and every picture it shows is in its companion folder. Half the moments are spread over
// the whole run, half over its end (from the data file's arrival on: the export, the page and
// the companion folder), which is short but where the report is replaced. QUORVIK_KILL_TRIALS
// sets the number of trials.
TEST_F(report_files_test, runs_killed_at_any_moment_leave_a_whole_page)
{
    write_profile(reports / "Sample.xml", source_path("root/templates"));
    write_log(2000);
    // How long a whole run and its end take, the shortest of three (the first runs on cold
    // caches).
    qint64 run_ms = 0, end_ms = 0;
    for (int measured = 0; measured < 3; ++measured) {
        QElapsedTimer clock;
        clock.start();
        arrival_t data_written(reports, "Sample.xml");
        auto process = start(product.base);
        ASSERT_TRUE(data_written.wait());
        const qint64 data_at = clock.elapsed();
        ASSERT_EQ(finish(*process).exit_code, 0);
        run_ms = measured == 0 ? clock.elapsed() : std::min(run_ms, clock.elapsed());
        end_ms = measured == 0 ? clock.elapsed() - data_at : std::min(end_ms, clock.elapsed() - data_at);
    }

    const char* wanted = std::getenv("QUORVIK_KILL_TRIALS");
    const int trials = wanted ? std::atoi(wanted) : 12;
    int stopped = 0;
    int replaced = 0; // stopped runs that had put their page in place
    int exporting = 0; // stopped runs that had their data but not yet their page in place
    std::string last_page = read_text_file(reports / "Sample.html");
    for (int trial = 0; trial < trials; ++trial) {
        write_log(2000 + trial);
        const bool at_the_end = trial % 2;
        const int signal = trial / 2 % 2 ? SIGTERM : SIGKILL;
        arrival_t data_written(reports, "Sample.xml");
        auto process = start(product.base);
        if (at_the_end)
            ASSERT_TRUE(data_written.wait());
        // The moment of the kill: a point of its own in the time a run, or its end, takes. The
        // page must be whole whenever it comes.
        const double share = (trial / 2 + 0.5) / ((trials + 1) / 2);
        if (process->waitForFinished(static_cast<int>((at_the_end ? end_ms : run_ms) * share))) {
            last_page = read_text_file(reports / "Sample.html");
            continue; // finished before its moment came
        }
        ::kill(static_cast<pid_t>(process->processId()), signal);
        const quorvik_run ended = finish(*process);
        ++stopped;
        // A SIGTERM before the program set up its handling ends it at once (-1); one that came
        // after the report was in place lets it end normally.
        if (signal == SIGTERM) {
            EXPECT_TRUE(ended.exit_code == 143 || ended.exit_code == 0 || ended.exit_code == -1)
                << ended.exit_code << ": " << ended.err;
        }

        xml::document_t page;
        ASSERT_TRUE(page.load((reports / "Sample.html").string()))
            << "trial " << trial << ": " << to_utf8(page.parse_error().description());
        int pictures = 0;
        for (const auto& image : page.get_elements_by_tag_name(u"img")) {
            const fs::path picture = to_utf8(*image.get_attribute(u"src"));
            EXPECT_TRUE(fs::is_regular_file(picture.is_absolute() ? picture : reports / picture))
                << "trial " << trial << ": " << picture;
            ++pictures;
        }
        EXPECT_GT(pictures, 0) << "trial " << trial;
        const std::string now = read_text_file(reports / "Sample.html");
        replaced += now != last_page;
        exporting += now == last_page && requests_in(reports / "Sample.xml") == std::to_string(2000 + trial);
        last_page = now;
    }
    RecordProperty("runs_stopped", stopped);
    RecordProperty("pages_replaced_by_stopped_runs", replaced);
    RecordProperty("stopped_while_exporting", exporting);
    // What killed runs left is gone after the next whole run.
    ASSERT_EQ(run().exit_code, 0);
    EXPECT_EQ(scratch_names(), std::vector<std::string> {});
}
