// What the parser reads and how, through the runtime: formats and their detection, malformed and
// binary lines, rotated and compressed files, the registry's log list, the time range with its
// edges and the offsets of the log's times.
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/registry_key.h"
#include "support/parser_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string line_at(const std::string& time, const std::string& path = "/index.html", int status = 200)
{
    return combined_line("192.0.2.7", time, "GET " + path + " HTTP/1.1", status, "100");
}

void write_gzip(const fs::path& path, const std::vector<std::string>& lines)
{
    gzFile file = gzopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    for (auto const& line : lines)
        gzwrite(file, (line + "\n").data(), static_cast<unsigned>(line.size() + 1));
    gzclose(file);
}

TEST_F(parser_test, formats_are_detected_per_file)
{
    auto combined
        = write_log("combined.log", { line_at("17/May/2015:10:00:00 +0000"), line_at("17/May/2015:10:00:01 +0000") });
    auto common = write_log("common.log",
        { "10.0.0.2 - frank [17/May/2015:11:00:00 +0000] \"GET /a.png HTTP/1.0\" 200 2326",
            "10.0.0.3 - - [17/May/2015:11:30:00 +0000] \"GET /b HTTP/1.0\" 404 -" });
    auto w3c = write_log("w3c.log",
        { "#Software: Microsoft Internet Information Services 10.0", "#Version: 1.0",
            "#Fields: date time c-ip cs-method cs-uri-stem cs-uri-query sc-status sc-bytes cs(User-Agent) cs(Referer)",
            "2015-05-18 08:15:00 10.0.0.4 GET /default.htm - 200 512 Mozilla/5.0+(Windows+NT+10.0) -",
            "2015-05-18 09:15:00 10.0.0.5 GET /missing.htm q=1 404 0 curl/7.88.1 http://example.org/",
            "#Fields: date time c-ip sc-status", "2015-05-18 10:15:00 10.0.0.6 500" });
    set_import_options(profile.get(), { combined.string(), common.string(), w3c.string() });
    event_recorder recorder;
    ASSERT_EQ(parse(recorder), S_OK) << error_description();
    auto data = load_data();
    EXPECT_EQ(summary(data, u"Requests"), "7");
    EXPECT_EQ(summary(data, u"MalformedLines"), "0");
    EXPECT_EQ(summary(data, u"LogFiles"), "3");
    EXPECT_EQ(summary(data, u"FailedRequests"), "3");
    // Date, hits, visitors, visits, bytes: the W3C file's curl is a robot, neither visitor nor visit.
    EXPECT_EQ(rows(data, "DailyActivity"),
        (std::vector<std::vector<std::string>> {
            { "2015-05-17", "4", "3", "3", "2526" }, { "2015-05-18", "3", "2", "2", "512" } }));
    // W3C agents write "+" for a space: the agent is read whole, and classified.
    auto robots = rows(data, "Robots");
    ASSERT_EQ(robots.size(), 1u);
    EXPECT_EQ(robots[0][0], "curl");
    EXPECT_EQ(robots[0][4], "2015-05-18T09:15:00+00:00");
    EXPECT_TRUE(recorder.texts(DISPID_on_warning).empty());
}

TEST_F(parser_test, a_forced_format_counts_the_lines_that_do_not_fit)
{
    auto common = write_log("common.log",
        { "10.0.0.2 - - [17/May/2015:11:00:00 +0000] \"GET / HTTP/1.0\" 200 1",
            "10.0.0.2 - - [17/May/2015:11:00:01 +0000] \"GET / HTTP/1.0\" 200 1" });
    set_import_options(profile.get(), { common.string() }, "combined");
    event_recorder recorder;
    ASSERT_EQ(parse(recorder), S_OK) << error_description();
    auto data = load_data();
    EXPECT_EQ(summary(data, u"Requests"), "0");
    EXPECT_EQ(summary(data, u"MalformedLines"), "2");
    EXPECT_EQ(summary(data, u"FirstRequest"), "");
    EXPECT_EQ(recorder.texts(DISPID_on_warning),
        (std::vector<std::string> { common.string() + ": 2 malformed lines skipped, the first at line 1",
            "No request lies in the report's time range; the report is empty." }));
}

TEST_F(parser_test, malformed_and_binary_lines_are_skipped_and_never_break_the_data)
{
    auto log = write_log("junk.log",
        {
            line_at("17/May/2015:10:00:00 +0000"),
            "", // blank: not a request, not malformed
            std::string("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03\xff", 12), // TLS bytes sent to a plain port
            combined_line("10.0.0.9", "17/May/2015:10:00:02 +0000", std::string("\x16\x03\x01 /\xc3\x28<&>\"x\x01", 13),
                400, "0"),
            line_at("17/May/2015:10:00:03 +0000", "/a\"b") + "\r", // a raw quote, a CRLF line end
            "10.0.0.1 - - [17/May/2015:10:00:04 +0000] \"GET / HTTP/1.1\" 200 12 \"-\" \"cut off", // recovered
            line_at("32/May/2015:10:00:05 +0000"), // no such day
            line_at("17/May/2015:10:00:06 +0000"),
        });
    set_import_options(profile.get(), { log.string() });
    event_recorder recorder;
    ASSERT_EQ(parse(recorder), S_OK) << error_description();
    auto data = load_data();
    EXPECT_EQ(summary(data, u"Requests"), "5");
    EXPECT_EQ(summary(data, u"MalformedLines"), "2");
    EXPECT_EQ(summary(data, u"RecoveredLines"), "1");
    EXPECT_EQ(summary(data, u"FailedRequests"), "1");
    EXPECT_EQ(recorder.texts(DISPID_on_warning),
        std::vector<std::string> { log.string() + ": 2 malformed lines skipped, the first at line 3" });
    // The cut-off agent counts as far as it goes.
    auto browsers = rows(data, "Browsers");
    EXPECT_EQ(
        std::find_if(browsers.begin(), browsers.end(), [](auto& row) { return row[0] == "Unknown"; }), browsers.end());
    std::vector<std::string> urls;
    for (auto const& row : rows(data, "RequestedPages"))
        urls.push_back(row[0]);
    // Bytes that are no UTF-8 and control characters become U+FFFD; markup stays text.
    EXPECT_NE(std::find(urls.begin(), urls.end(), "/\xEF\xBF\xBD(<&>\"x\xEF\xBF\xBD"), urls.end());
    EXPECT_NE(std::find(urls.begin(), urls.end(), "/a\"b"), urls.end());
}

// A leap second stays on the day and in the hour the log wrote, and its visitor is the day's.
TEST_F(parser_test, a_leap_second_keeps_its_day_and_hour)
{
    auto log = write_log("leap.log",
        { line_at("31/Dec/2016:23:59:59 +0000"), line_at("31/Dec/2016:23:59:60 +0000"),
            line_at("01/Jan/2017:00:00:00 +0000", "/new-year") });
    set_import_options(profile.get(), { log.string() });
    event_recorder recorder;
    ASSERT_EQ(parse(recorder), S_OK) << error_description();
    auto data = load_data();
    EXPECT_EQ(summary(data, u"Requests"), "3");
    EXPECT_EQ(summary(data, u"Visitors"), "2");
    EXPECT_EQ(rows(data, "DailyActivity"),
        (std::vector<std::vector<std::string>> {
            { "2016-12-31", "2", "1", "1", "200" }, { "2017-01-01", "1", "1", "0", "100" } }));
    auto hours = rows(data, "HourlyActivity");
    EXPECT_EQ(hours[23][1], "2");
    EXPECT_EQ(hours[0][1], "1");
    EXPECT_EQ(summary(data, u"LastRequest"), "2017-01-01T00:00:00+00:00");
}

TEST_F(parser_test, rotated_and_compressed_files_are_read_oldest_first)
{
    auto current = write_log("logs/access.log", { line_at("20/May/2015:10:00:00 +0000") });
    write_log("logs/access.log.1", { line_at("19/May/2015:10:00:00 +0000") });
    write_gzip(folder / "logs/access.log.2.gz",
        { line_at("18/May/2015:10:00:00 +0000"), line_at("18/May/2015:11:00:00 +0000") });
    write_log("logs/other.log", { line_at("01/May/2015:10:00:00 +0000") });
    set_import_options(profile.get(), { current.string() });
    event_recorder recorder;
    ASSERT_EQ(parse(recorder), S_OK) << error_description();
    auto data = load_data();
    EXPECT_EQ(summary(data, u"LogFiles"), "3");
    EXPECT_EQ(summary(data, u"Requests"), "4");
    EXPECT_EQ(summary(data, u"FirstRequest"), "2015-05-18T10:00:00+00:00");
    EXPECT_EQ(summary(data, u"LastRequest"), "2015-05-20T10:00:00+00:00");
    auto days = rows(data, "DailyActivity");
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0][1], "2");

    // A pattern relative to the work directory finds the same files once each.
    ASSERT_EQ(profile->put_work_dir(bstr_t(to_utf16(folder.string())).get()), S_OK);
    set_import_options(profile.get(), { "logs/access.log*", "logs/access.log" });
    ASSERT_EQ(parse(recorder), S_OK) << error_description();
    EXPECT_EQ(summary(load_data(), u"Requests"), "4");
}

// `count` requests of one day, each of its own path.
std::vector<std::string> lines_of_day(const std::string& day, std::size_t count)
{
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < count; ++i)
        lines.push_back(line_at(day + "/May/2015:10:00:00 +0000", "/page/" + std::to_string(i)));
    return lines;
}

// Every read of a log goes through the descriptor it was listed with. The change is made at the
// reading's first progress event, after the listing and before the format is detected and the
// file is cut into ranges and read: a rotation must not bring in the new file's lines, and each
// change is named in a warning.
TEST_F(parser_test, a_log_that_changes_while_it_is_read_is_read_as_listed_and_named)
{
    const auto old_lines = lines_of_day("17", 10);
    const auto new_lines = lines_of_day("20", 3);
    // Large enough to be cut into ranges read by several workers.
    const auto many_lines = lines_of_day("18", 40000);
    auto bytes_of = [](const std::vector<std::string>& lines, std::size_t count) {
        std::uintmax_t bytes = 0;
        for (std::size_t i = 0; i < count; ++i)
            bytes += lines[i].size() + 1;
        return bytes;
    };
    auto rotate = [&](const fs::path& log) {
        fs::rename(log, log.string() + ".1");
        write_log(fs::relative(log, folder).string(), new_lines);
    };
    struct change_case {
        const char* what;
        const std::vector<std::string>& lines;
        std::function<void(const fs::path&)> change;
        std::size_t requests;
        std::string how;
    };
    const std::uintmax_t size = bytes_of(old_lines, old_lines.size());
    const change_case cases[] = {
        { "rotated", old_lines, rotate, 10, "its name now belongs to another file" },
        { "rotated, read in ranges", many_lines, rotate, 40000, "its name now belongs to another file" },
        { "cut to its first half", old_lines,
            [&](const fs::path& log) { fs::resize_file(log, bytes_of(old_lines, 5)); }, 5,
            "it shrank from " + std::to_string(size) + " to " + std::to_string(bytes_of(old_lines, 5)) + " bytes" },
        { "appended to", old_lines,
            [&](const fs::path& log) { std::ofstream(log, std::ios::app) << new_lines[0] << "\n"; }, 10,
            "it grew from " + std::to_string(size) + " to " + std::to_string(size + new_lines[0].size() + 1)
                + " bytes" },
        { "removed", old_lines, [](const fs::path& log) { fs::remove(log); }, 10, "it was renamed or removed" },
        { "modified", old_lines,
            [](const fs::path& log) { fs::last_write_time(log, fs::last_write_time(log) - std::chrono::hours(1)); }, 10,
            "it was modified" },
    };
    int number = 0;
    for (auto const& c : cases) {
        // A folder of each case's own: its log is a new one, not the last case's rewritten.
        auto log = write_log("changing" + std::to_string(++number) + "/access.log", c.lines);
        set_import_options(profile.get(), { log.string() }, "combined");
        event_recorder recorder;
        bool changed = false;
        recorder.refuse = [&](const recorded_event& event) {
            if (event.id == DISPID_on_sub_percent && !changed) {
                changed = true;
                c.change(log);
            }
            return false;
        };
        ASSERT_EQ(parse(recorder), S_OK) << c.what << ": " << error_description();
        ASSERT_TRUE(changed) << c.what;
        EXPECT_EQ(summary(load_data(), u"Requests"), std::to_string(c.requests)) << c.what;
        EXPECT_EQ(recorder.texts(DISPID_on_warning),
            std::vector<std::string> { log.string() + " changed while it was read: " + c.how })
            << c.what;
        EXPECT_EQ(recorder.texts(DISPID_on_error), std::vector<std::string> {}) << c.what;
    }
}

// A FIFO named as a log would wait for a writer for ever, before any event could cancel the
// run; a device or a folder is no log either. Each is refused with an error naming it, and the
// other logs are read.
TEST_F(parser_test, a_log_that_is_no_regular_file_is_refused_at_once)
{
    auto log = write_log("site.log", { line_at("17/May/2015:10:00:00 +0000") });
    fs::path fifo = folder / "pipe.log";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(folder / "logs.d");
    set_import_options(profile.get(), { fifo.string(), "/dev/null", (folder / "logs.d").string(), log.string() });

    // Should the run wait on the FIFO, it is let go after a while (a writer comes and goes), so
    // that the test fails instead of hanging.
    std::mutex lock;
    std::condition_variable done_signal;
    bool done = false;
    bool waited = false;
    std::thread watchdog([&] {
        std::unique_lock held(lock);
        if (done_signal.wait_for(held, std::chrono::seconds(30), [&] { return done; }))
            return;
        waited = true;
        int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    });
    event_recorder recorder;
    HRESULT result = parse(recorder);
    {
        std::lock_guard held(lock);
        done = true;
    }
    done_signal.notify_all();
    watchdog.join();
    EXPECT_FALSE(waited) << "the run waited for a writer of the FIFO";
    ASSERT_EQ(result, S_OK) << error_description();
    EXPECT_EQ(recorder.texts(DISPID_on_error),
        (std::vector<std::string> { "Cannot read " + fifo.string() + ": a FIFO, not a regular file",
            "Cannot read /dev/null: a character device, not a regular file",
            "Cannot read " + (folder / "logs.d").string() + ": a folder, not a regular file" }));
    auto data = load_data();
    EXPECT_EQ(summary(data, u"Requests"), "1");
    EXPECT_EQ(summary(data, u"LogFiles"), "1");
}

// A gzip log cut short is damaged: an error names it, and the lines before the cut still count.
TEST_F(parser_test, a_cut_gzip_log_gives_an_error_and_its_lines_before_the_cut)
{
    fs::path packed = folder / "access.log.gz";
    auto first = lines_of_day("17", 7);
    auto rest = lines_of_day("18", 5);
    {
        gzFile file = gzopen(packed.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        for (auto const& line : first)
            gzwrite(file, (line + "\n").data(), static_cast<unsigned>(line.size() + 1));
        gzflush(file, Z_SYNC_FLUSH);
        for (auto const& line : rest)
            gzwrite(file, (line + "\n").data(), static_cast<unsigned>(line.size() + 1));
        gzclose(file);
    }
    // Cut inside the part after the flush: what lies before it unpacks whole.
    fs::resize_file(packed, fs::file_size(packed) - 12);
    auto plain = write_log("other.log", lines_of_day("19", 2));
    set_import_options(profile.get(), { packed.string(), plain.string() });
    event_recorder recorder;
    ASSERT_EQ(parse(recorder), S_OK) << error_description();
    EXPECT_EQ(recorder.texts(DISPID_on_error),
        std::vector<std::string> {
            "Cannot read " + packed.string() + ": damaged compressed data (unexpected end of file)" });
    auto data = load_data();
    EXPECT_EQ(summary(data, u"LogFiles"), "2");
    auto days = rows(data, "DailyActivity");
    ASSERT_GE(days.size(), 2u);
    EXPECT_EQ(days.front()[0], "2015-05-17");
    EXPECT_EQ(days.front()[1], "7");
    EXPECT_EQ(days.back()[0], "2015-05-19");
    EXPECT_EQ(days.back()[1], "2");
}

TEST_F(parser_test, without_import_options_the_registry_names_the_logs)
{
    write_log("site/common.log", { "10.0.0.2 - - [17/May/2015:11:00:00 +0000] \"GET / HTTP/1.0\" 200 1" });
    auto key = registry_key_t::create(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer\\Parser");
    key.write_string("LogFiles", "\n  site/common.log  \n");
    key.write_string("LogFormat", "common");
    ASSERT_EQ(profile->put_work_dir(bstr_t(to_utf16(folder.string())).get()), S_OK);
    event_recorder recorder;
    ASSERT_EQ(parse(recorder), S_OK) << error_description();
    EXPECT_EQ(summary(load_data(), u"Requests"), "1");

    key.write_string("LogFormat", "xml");
    EXPECT_EQ(parse(recorder), E_INVALIDARG);
    EXPECT_EQ(error_description(), "unknown log format: xml");
}

DATE local_date(int year, int month, int day, int hour, int minute, int second)
{
    SYSTEMTIME time { static_cast<WORD>(year), static_cast<WORD>(month), 0, static_cast<WORD>(day),
        static_cast<WORD>(hour), static_cast<WORD>(minute), static_cast<WORD>(second), 0 };
    DATE date = 0;
    EXPECT_TRUE(SystemTimeToVariantTime(&time, &date));
    return date;
}

class time_range_test : public parser_test {
protected:
    time_range_test()
    {
        // This machine's clock is one hour ahead of UTC for the test.
        if (const char* zone = std::getenv("TZ"))
            previous_zone = zone;
        setenv("TZ", "CET-1", 1);
        tzset();
    }
    ~time_range_test() override
    {
        if (previous_zone)
            setenv("TZ", previous_zone->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    std::optional<std::string> previous_zone;
};

TEST_F(time_range_test, both_ends_count_and_offsets_are_compared_as_instants)
{
    auto log = write_log("range.log",
        {
            line_at("17/May/2015:10:59:59 +0000"), // 11:59:59 here: before the start
            line_at("17/May/2015:11:00:00 +0000"), // the start exactly
            line_at("17/May/2015:13:30:00 +0200"), // 11:30 UTC
            line_at("17/May/2015:05:00:00 -0700"), // 12:00 UTC, the end exactly
            line_at("17/May/2015:14:00:01 +0200"), // a second after the end
        });
    set_import_options(profile.get(), { log.string() });
    auto range = create_instance<ITimeRange>(CLSID_TimeRange);
    ASSERT_EQ(range->put_id(trCustom), S_OK);
    ASSERT_EQ(range->put_start(local_date(2015, 5, 17, 12, 0, 0)), S_OK);
    ASSERT_EQ(range->put_end(local_date(2015, 5, 17, 13, 0, 0)), S_OK);
    ASSERT_EQ(profile->put_time_range(range.get()), S_OK);
    event_recorder recorder;
    ASSERT_EQ(parse(recorder), S_OK) << error_description();
    auto data = load_data();
    EXPECT_EQ(data.document_element()->get_attribute(u"From"), u"2015-05-17T12:00:00");
    EXPECT_EQ(data.document_element()->get_attribute(u"To"), u"2015-05-17T13:00:00");
    EXPECT_EQ(summary(data, u"Requests"), "3");
    EXPECT_EQ(summary(data, u"FirstRequest"), "2015-05-17T11:00:00+00:00");
    EXPECT_EQ(summary(data, u"LastRequest"), "2015-05-17T05:00:00-07:00");
    // Hours as the log wrote them.
    auto hours = rows(data, "HourlyActivity");
    for (int hour : { 5, 11, 13 })
        EXPECT_EQ(hours[hour][1], "1") << hour;
}

TEST_F(time_range_test, a_custom_range_that_starts_after_its_end_is_refused)
{
    auto log = write_log("range.log", { line_at("17/May/2015:11:00:00 +0000") });
    set_import_options(profile.get(), { log.string() });
    auto range = create_instance<ITimeRange>(CLSID_TimeRange);
    ASSERT_EQ(range->put_id(trCustom), S_OK);
    ASSERT_EQ(range->put_start(local_date(2015, 5, 18, 0, 0, 0)), S_OK);
    ASSERT_EQ(range->put_end(local_date(2015, 5, 17, 0, 0, 0)), S_OK);
    ASSERT_EQ(profile->put_time_range(range.get()), S_OK);
    event_recorder recorder;
    EXPECT_EQ(parse(recorder), E_INVALIDARG);
    EXPECT_EQ(error_description(),
        "the profile's time range starts at 2015-05-18T00:00:00, after its end at 2015-05-17T00:00:00");
    EXPECT_FALSE(fs::exists(report_path));

    // A range of one instant is no mistake.
    ASSERT_EQ(range->put_start(local_date(2015, 5, 17, 12, 0, 0)), S_OK);
    ASSERT_EQ(range->put_end(local_date(2015, 5, 17, 12, 0, 0)), S_OK);
    EXPECT_EQ(parse(recorder), S_OK) << error_description();
    EXPECT_EQ(summary(load_data(), u"Requests"), "1");
}

TEST_F(time_range_test, relative_kinds_are_calculated_and_all_is_open)
{
    auto log = write_log("old.log", { line_at("17/May/2015:11:00:00 +0000") });
    set_import_options(profile.get(), { log.string() });
    auto range = create_instance<ITimeRange>(CLSID_TimeRange);
    ASSERT_EQ(profile->put_time_range(range.get()), S_OK);
    struct kind_case {
        LONG kind;
        const char* requests;
        bool open;
    };
    for (auto const& c : { kind_case { trLastWeek, "0", false }, kind_case { trAll, "1", true } }) {
        ASSERT_EQ(range->put_id(c.kind), S_OK);
        event_recorder recorder;
        ASSERT_EQ(parse(recorder), S_OK) << error_description();
        auto data = load_data();
        EXPECT_EQ(summary(data, u"Requests"), c.requests) << c.kind;
        EXPECT_EQ(data.document_element()->get_attribute(u"To")->empty(), c.open) << c.kind;
    }
}

} // namespace
