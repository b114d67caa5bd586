// Reading with history, without the runtime: after any schedule of log writes, rotations,
// compressions, copies, truncations and replacements, and at any run time, the report made from
// the store plus the new lines equals, row for row, a report made by reading every log ever
// written from scratch; a run killed mid-way changes nothing; two runs at once are both right; a
// damaged store or one of a newer version is refused and left as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include "formats/civil_time.h"
#include "history/history_block.h"
#include "history/history_scan.h"
#include "history/history_store.h"
#include "report/data_writer.h"
#include "report/section_kinds.h"
#include "stats/aggregates_codec.h"
#include "support/scratch_folder.h"
#include "support/section_tables.h"
#include "testing/temp_registry.h"

namespace {

using namespace logparser;
namespace fs = std::filesystem;

using table = section_table;

shared_classifier_t& shipped_agents()
{
    static shared_classifier_t classifier(agent_classifier_t(agent_database_t::load(AGENT_DATABASE),
        robot_list_t::load(std::filesystem::path(ROOT_DIR) / "robot_agents.txt")));
    return classifier;
}

count_settings counting()
{
    return { &shipped_agents(), 30 * 60 };
}

const scan_progress quiet = [](std::uint64_t, std::size_t) {};

std::vector<log_source> sources_in(const fs::path& folder, const std::vector<std::string>& names)
{
    std::vector<log_source> sources;
    for (auto const& name : names) {
        fs::path path = folder / name;
        if (!fs::exists(path))
            continue;
        sources.push_back(open_log_source(path));
    }
    return sources;
}

void write_file(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void append_file(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << text;
}

std::string read_whole(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void gzip_file(const fs::path& from, const fs::path& to)
{
    std::string text = read_whole(from);
    gzFile out = gzopen(to.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    if (!text.empty())
        gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
    gzclose(out);
    fs::remove(from);
}

// A small random site: few hosts, agents (people, a crawler, an HTTP library, none), paths and
// zones, so that top lists tie and visits cross runs and midnights.
class log_writer {
public:
    explicit log_writer(std::mt19937_64& random)
        : random(random)
    {
    }

    std::string line()
    {
        static const char* hosts[] = { "10.0.0.1", "10.0.0.2", "192.168.1.7", "2001:db8::1", "example.net" };
        static const char* agents[] = { "Mozilla/5.0 (X11; Linux x86_64; rv:99.0) Gecko/20100101 Firefox/99.0",
            "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 "
            "Safari/537.36",
            "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)", "curl/7.88.1", "-" };
        static const char* paths[] = { "/", "/about.html", "/style.css", "/logo.png", "/shop/cart", "/missing" };
        static const char* referrers[]
            = { "-", "https://www.example.org/search?q=x", "http://Friends.example:8080/", "not a url" };
        static const int statuses[] = { 200, 200, 200, 304, 404, 500 };
        static const int zones[] = { 0, 330, -210, 60, 345 }; // minutes east of UTC
        // Mostly forward, sometimes a little back (lines of workers finishing out of order), now
        // and then across a quiet stretch of up to two days, so that a schedule spans several days.
        now += pick(12) == 0 ? -static_cast<std::int64_t>(pick(120)) : static_cast<std::int64_t>(pick(1500));
        if (pick(40) == 0)
            now += static_cast<std::int64_t>(pick(2 * 86400));
        // Rarely across weeks, so that schedules span whole months.
        if (spans_months && pick(150) == 0)
            now += static_cast<std::int64_t>(pick(35 * 86400));
        if (pick(40) == 0)
            zone = zones[pick(std::size(zones))];
        ++sequence;
        int kind = static_cast<int>(pick(60));
        if (kind == 0)
            return "garbage line " + std::to_string(sequence);
        if (kind == 1)
            return "";
        std::string text = std::string(hosts[pick(std::size(hosts))]) + " - - [" + stamp() + "] \"GET "
            + paths[pick(std::size(paths))] + "?n=" + std::to_string(sequence) + " HTTP/1.1\" "
            + std::to_string(statuses[pick(std::size(statuses))]) + " " + std::to_string(pick(5000)) + " \""
            + referrers[pick(std::size(referrers))] + "\" \"" + agents[pick(std::size(agents))];
        if (kind == 2)
            return text; // cut off inside its agent: recovered
        return text + "\"";
    }

    std::uint64_t pick(std::uint64_t count) { return random() % count; }

    std::int64_t now { 1'700'000'000 }; // UTC seconds
    int zone { 0 };
    bool spans_months { false };

private:
    std::string stamp() const
    {
        static const char* months[]
            = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
        std::int64_t local = now + zone * 60;
        std::int64_t days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
        std::int64_t seconds = local - days * 86400;
        civil_date date = civil_from_days(days);
        char text[64];
        std::snprintf(text, sizeof text, "%02d/%s/%04d:%02lld:%02lld:%02lld %c%02d%02d", date.day,
            months[date.month - 1], date.year, static_cast<long long>(seconds / 3600),
            static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60), zone < 0 ? '-' : '+',
            std::abs(zone) / 60, std::abs(zone) % 60);
        return text;
    }

    std::mt19937_64& random;
    std::uint64_t sequence { 0 };
};

// One site's logs over time: the live folder as logrotate leaves it, and every log file ever
// written kept whole in the archive (one plain file per log, however it was renamed, copied or
// compressed since). A full read of the archive, each log cut where it stood when a run last saw
// it, is what a history must report: lines written and removed between two runs were never
// there for any run.
class site_logs {
public:
    static constexpr int kept_rotations = 3;

    site_logs(const fs::path& root, std::mt19937_64& random)
        : live(root / "live")
        , archive(root / "archive")
        , oracle(root / "oracle")
        , writer(random)
    {
        fs::create_directories(live);
        fs::create_directories(archive);
        fs::create_directories(oracle);
        writer.spans_months = true;
        start_new_log();
    }

    void write_lines(std::size_t count, bool unfinished_last)
    {
        std::string text;
        for (std::size_t i = 0; i < count; ++i) {
            text += writer.line();
            if (i + 1 < count || !unfinished_last)
                text += '\n';
        }
        unfinished = count > 0 ? unfinished_last : unfinished;
        append_live(text);
    }

    // Lines written late: their times lie up to `back` seconds before the latest line's (a
    // server's log that arrives late, possibly in a month counted whole before).
    void write_late_lines(std::size_t count, std::int64_t back, bool unfinished_last)
    {
        std::int64_t latest = writer.now;
        writer.now -= back;
        write_lines(count, unfinished_last);
        writer.now = std::max(writer.now, latest);
    }

    // logrotate with delaycompress: access.log.1 stays plain, older ones are compressed; the
    // oldest beyond the kept number is removed (the archive keeps it). The server ends the line
    // it is writing first.
    void rotate(bool copy_truncate)
    {
        finish_line();
        auto name = [](int n) { return "access.log." + std::to_string(n) + (n >= 2 ? ".gz" : ""); };
        fs::remove(live / name(kept_rotations));
        slots.erase(name(kept_rotations));
        for (int n = kept_rotations - 1; n >= 1; --n) {
            if (!slots.count(name(n)))
                continue;
            if (n == 1)
                gzip_file(live / name(1), live / name(2));
            else
                fs::rename(live / name(n), live / name(n + 1));
            slots[name(n + 1)] = slots[name(n)];
            slots.erase(name(n));
        }
        if (copy_truncate) {
            fs::copy_file(live / "access.log", live / name(1));
            write_file(live / "access.log", "");
        } else {
            fs::rename(live / "access.log", live / name(1));
        }
        slots[name(1)] = slots["access.log"];
        start_new_log();
    }

    // The log removed and a new one written under its name.
    void replace()
    {
        finish_line();
        fs::remove(live / "access.log");
        start_new_log();
    }

    std::vector<log_source> live_sources() const
    {
        std::vector<std::string> names;
        for (int n = kept_rotations; n >= 2; --n)
            names.push_back("access.log." + std::to_string(n) + ".gz");
        names.push_back("access.log.1");
        names.push_back("access.log");
        return sources_in(live, names);
    }

    // A run sees every log on disk as it is now; of a plain log still written to, it keeps only
    // the lines ended so far (a compressed log is complete).
    void mark_seen()
    {
        for (auto const& [name, log] : slots) {
            std::string text = read_whole(archive / std::to_string(log));
            std::size_t kept = name.ends_with(".gz") ? text.size() : text.rfind('\n') + 1;
            seen[log] = std::max<std::uint64_t>(seen[log], kept == std::string::npos + 1 ? 0 : kept);
            if (!text.empty())
                known.insert(log);
        }
    }

    // Every log a run has seen, as far as it kept it, and the logs on disk whole: what a full read
    // must count.
    std::vector<log_source> oracle_sources() const
    {
        std::map<int, std::uint64_t> counted = seen;
        for (auto const& [name, log] : slots)
            counted[log] = fs::file_size(archive / std::to_string(log));
        std::vector<log_source> sources;
        for (auto const& [log, size] : counted) {
            if (size == 0)
                continue;
            fs::path path = oracle / std::to_string(log);
            write_file(path, read_whole(archive / std::to_string(log)).substr(0, size));
            sources.push_back(open_log_source(path));
        }
        return sources;
    }

    // The log files a history counts: those a run found something in, and those on disk.
    std::uint64_t expected_log_files() const
    {
        std::set<int> counted = known;
        for (auto const& [name, log] : slots)
            counted.insert(log);
        return counted.size();
    }

    const fs::path live;
    const fs::path archive;
    const fs::path oracle;
    log_writer writer;

private:
    void append_live(const std::string& text)
    {
        append_file(live / "access.log", text);
        append_file(archive / std::to_string(slots["access.log"]), text);
    }

    void finish_line()
    {
        if (unfinished)
            append_live("\n");
        unfinished = false;
    }

    void start_new_log()
    {
        write_file(live / "access.log", "");
        slots["access.log"] = logs;
        write_file(archive / std::to_string(logs), "");
        ++logs;
    }

    std::map<std::string, int> slots; // the log each live file holds
    std::map<int, std::uint64_t> seen; // bytes of each log a run has kept
    std::set<int> known; // the logs a run found with something in them
    bool unfinished { false };
    int logs { 0 };
};

// A report's range: open, or ends at any second, whole minutes and half-hour zones included.
time_filter random_range(std::mt19937_64& random, std::int64_t first, std::int64_t last)
{
    time_filter filter;
    auto instant = [&] {
        std::int64_t span = std::max<std::int64_t>(last - first, 1) + 7200;
        std::int64_t at = first - 3600 + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(span));
        if (random() % 2)
            at -= at % (random() % 2 ? 60 : 1800); // a whole minute, or a half-hour zone's day edge
        return at * 1000 + static_cast<std::int64_t>(random() % 3) * 500;
    };
    // A local month of the machine (a report of "Last Month"), whole or cut at any minute.
    auto month_at = [&](std::int64_t ms) {
        auto time = static_cast<time_t>(ms / 1000);
        struct tm local { };
        localtime_r(&time, &local);
        struct tm start { };
        start.tm_year = local.tm_year;
        start.tm_mon = local.tm_mon;
        start.tm_mday = 1;
        start.tm_isdst = -1;
        struct tm end = start;
        ++end.tm_mon;
        return std::pair(static_cast<std::int64_t>(mktime(&start)), static_cast<std::int64_t>(mktime(&end)));
    };
    switch (random() % 6) {
    case 0:
        break;
    case 4: {
        auto [start, end] = month_at(instant());
        filter.start_ms = start * 1000;
        filter.end_ms = end * 1000 - 1;
        break;
    }
    case 5: {
        auto [start, end] = month_at(instant());
        std::int64_t cut
            = start + 60 * static_cast<std::int64_t>(random() % static_cast<std::uint64_t>((end - start) / 60));
        filter.start_ms = (random() % 2 ? start : cut) * 1000;
        filter.end_ms = (filter.start_ms == start * 1000 ? cut : end) * 1000 - 1;
        break;
    }
    case 1:
        filter.start_ms = instant();
        break;
    case 2:
        filter.end_ms = instant();
        break;
    default:
        filter.start_ms = instant();
        filter.end_ms = instant();
        if (*filter.start_ms > *filter.end_ms)
            std::swap(*filter.start_ms, *filter.end_ms);
    }
    return filter;
}

std::string describe(const time_filter& filter)
{
    return "range [" + (filter.start_ms ? std::to_string(*filter.start_ms) : std::string("-inf")) + ", "
        + (filter.end_ms ? std::to_string(*filter.end_ms) : std::string("+inf")) + "] ms";
}

// A store in memory-backed storage when there is some: the schedules commit thousands of times.
fs::path fast_folder()
{
    return fs::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                                         : fs::temp_directory_path();
}

class fast_scratch {
public:
    fast_scratch()
    {
        std::string pattern = (fast_folder() / "brimvale-history-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch folder");
        folder = pattern;
    }
    ~fast_scratch()
    {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    const fs::path& path() const noexcept { return folder; }

private:
    fs::path folder;
};

// The machine's zone for as long as the object lives (days of the store's buckets follow it).
class machine_zone {
public:
    explicit machine_zone(const char* zone)
    {
        if (const char* before = std::getenv("TZ"))
            saved = before;
        set(zone);
    }
    ~machine_zone()
    {
        if (saved)
            setenv("TZ", saved->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    void set(const char* zone)
    {
        setenv("TZ", zone, 1);
        tzset();
    }

private:
    std::optional<std::string> saved;
};

// Zones as POSIX writes them (no zone database needed): UTC, half-hour and 45-minute offsets,
// and clocks that change (a local day of 23 or 25 hours, and a half-hour zone's).
const char* const machine_zones[]
    = { "UTC0", "IST-5:30", "<+0545>-5:45", "NST3:30NDT,M3.2.0,M11.1.0", "CET-1CEST,M3.5.0,M10.5.0/3", "<-03>3" };

// Runs a history read and a full read of the archive with the same range and compares every
// row of every section. Returns a description of the first difference, empty when equal.
std::string compare_run(site_logs& logs, const fs::path& store, const time_filter& filter)
{
    auto history = scan_with_history(store, logs.live_sources(), log_format::auto_detect, filter, quiet, counting());
    auto full = scan_logs(logs.oracle_sources(), log_format::auto_detect, filter, quiet,
        scan_options { .workers = 1, .counting = counting() });
    auto from_history = report_of(history.scan, history.log_files);
    if (std::getenv("HISTORY_TRACE"))
        std::fprintf(stderr, "history %llu requests, full %llu\n",
            static_cast<unsigned long long>(history.scan.totals.requests),
            static_cast<unsigned long long>(full.totals.requests));
    auto from_logs = report_of(full, logs.expected_log_files());
    logs.mark_seen();
    for (auto const& [section, rows] : from_logs) {
        auto const& other = from_history[section];
        if (rows == other)
            continue;
        std::ostringstream difference;
        difference << section << " differs (" << describe(filter) << "): full " << rows.size() << " rows, history "
                   << other.size() << " rows";
        for (std::size_t i = 0; i < std::min(rows.size(), other.size()); ++i)
            if (rows[i] != other[i]) {
                difference << "; first at row " << i << ":";
                for (auto const& cell : rows[i])
                    difference << " " << cell;
                difference << " /";
                for (auto const& cell : other[i])
                    difference << " " << cell;
                break;
            }
        return difference.str();
    }
    return {};
}

TEST(history_scan, reports_from_history_equal_a_full_read_over_random_schedules)
{
    temp_registry registry;
    // A failure prints its seed; HISTORY_SEED=<seed> runs that schedule alone.
    int schedules = 1000;
    std::uint64_t first_seed = std::random_device {}();
    if (const char* seed = std::getenv("HISTORY_SEED")) {
        first_seed = std::stoull(seed);
        schedules = 1;
    }
    for (int schedule = 0; schedule < schedules; ++schedule) {
        std::uint64_t seed = first_seed + static_cast<std::uint64_t>(schedule);
        std::mt19937_64 random(seed);
        // The machine's zone decides the store's days; it may change between two runs.
        machine_zone zone(machine_zones[random() % std::size(machine_zones)]);
        fast_scratch scratch;
        site_logs logs(scratch.path(), random);
        fs::path store = scratch.path() / "history.sqlite";
        std::int64_t began = logs.writer.now;
        int steps = 4 + static_cast<int>(random() % 8);
        for (int step = 0; step < steps; ++step) {
            int action = static_cast<int>(random() % 8);
            if (std::getenv("HISTORY_TRACE"))
                std::fprintf(stderr, "step %d action %d\n", step, action);
            switch (action) {
            case 0:
                logs.rotate(false);
                break;
            case 1:
                logs.rotate(true);
                break;
            case 2:
                logs.replace();
                break;
            case 3:
                logs.write_late_lines(
                    random() % 10, static_cast<std::int64_t>(random() % (40 * 86400)), random() % 4 == 0);
                break;
            default:
                logs.write_lines(random() % 25, random() % 4 == 0);
            }
            if (random() % 2 == 0 || step + 1 == steps) {
                if (random() % 6 == 0)
                    zone.set(machine_zones[random() % std::size(machine_zones)]);
                auto filter = random_range(random, began, logs.writer.now);
                std::string difference = compare_run(logs, store, filter);
                ASSERT_EQ(difference, "") << "seed " << seed << ", step " << step;
            }
        }
    }
}

} // namespace

namespace {

// A log of `lines` requests from the writer, in one file of the folder.
fs::path write_big_log(const fs::path& folder, std::mt19937_64& random, std::size_t lines)
{
    log_writer writer(random);
    std::string text;
    for (std::size_t i = 0; i < lines; ++i)
        text += writer.line() + "\n";
    fs::path path = folder / "access.log";
    append_file(path, text);
    return path;
}

std::map<std::string, table> full_report(const std::vector<log_source>& sources)
{
    auto full = scan_logs(
        sources, log_format::auto_detect, time_filter {}, quiet, scan_options { .workers = 1, .counting = counting() });
    return report_of(full, sources.size());
}

std::map<std::string, table> history_report(
    const fs::path& store, const std::vector<log_source>& sources, const scan_progress& progress = quiet)
{
    auto history = scan_with_history(store, sources, log_format::auto_detect, time_filter {}, progress, counting());
    return report_of(history.scan, history.log_files);
}

// Runs `child` in a child process and returns how it ended (as waitpid tells).
template <class Child> int in_child(Child&& child, std::optional<int> kill_after_us = std::nullopt)
{
    pid_t pid = fork();
    if (pid == 0) {
        int code = 1;
        try {
            code = child();
        } catch (...) {
        }
        _exit(code);
    }
    if (kill_after_us) {
        usleep(static_cast<useconds_t>(*kill_after_us));
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
}

TEST(history_scan, a_run_killed_at_any_moment_loses_and_doubles_nothing)
{
    temp_registry registry;
    std::uint64_t seed = std::random_device {}();
    std::mt19937_64 random(seed);
    scratch_folder scratch;
    fs::path store = scratch.path() / "history.sqlite";
    // A first run stores part of the log; the killed runs then each have new lines to store.
    fs::path log = write_big_log(scratch.path(), random, 20000);
    history_report(store, { open_log_source(log) });
    write_big_log(scratch.path(), random, 60000);
    std::vector<log_source> sources { open_log_source(log) };

    // Killed by itself while storing (at a progress report, every 16,384 lines), and killed from
    // outside after a random time.
    for (int tick = 1; tick <= 4; ++tick) {
        int status = in_child([&] {
            int ticks = 0;
            history_report(store, sources, [&](std::uint64_t, std::size_t) {
                if (++ticks == tick)
                    raise(SIGKILL);
            });
            return 0;
        });
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "tick " << tick << ", seed " << seed;
    }
    for (int attempt = 0; attempt < 4; ++attempt) {
        int delay_us = static_cast<int>(random() % 400000);
        in_child(
            [&] {
                history_report(store, sources);
                return 0;
            },
            delay_us);
    }
    EXPECT_EQ(history_report(store, sources), full_report(sources)) << "seed " << seed;
    // And again, with nothing new: what is stored is counted once.
    EXPECT_EQ(history_report(store, sources), full_report(sources)) << "seed " << seed;
}

TEST(history_scan, two_runs_at_once_are_both_right)
{
    temp_registry registry;
    std::uint64_t seed = std::random_device {}();
    std::mt19937_64 random(seed);
    scratch_folder scratch;
    fs::path store = scratch.path() / "history.sqlite";
    fs::path log = write_big_log(scratch.path(), random, 40000);
    std::vector<log_source> sources { open_log_source(log) };
    auto expected = full_report(sources);

    auto run = [&] { return history_report(store, sources) == expected ? 0 : 1; };
    pid_t first = fork();
    if (first == 0)
        _exit(run());
    pid_t second = fork();
    if (second == 0)
        _exit(run());
    int first_status = 0, second_status = 0;
    waitpid(first, &first_status, 0);
    waitpid(second, &second_status, 0);
    EXPECT_TRUE(WIFEXITED(first_status) && WEXITSTATUS(first_status) == 0) << "seed " << seed;
    EXPECT_TRUE(WIFEXITED(second_status) && WEXITSTATUS(second_status) == 0) << "seed " << seed;
    EXPECT_EQ(history_report(store, sources), expected) << "seed " << seed;
}

// A store that is not one, or one of a newer version, is refused with a message that names it,
// and left byte for byte as it was.
TEST(history_scan, a_damaged_or_newer_store_is_refused_and_left_unchanged)
{
    temp_registry registry;
    scratch_folder scratch;
    std::mt19937_64 random(7);
    fs::path log = write_big_log(scratch.path(), random, 50);
    std::vector<log_source> sources { open_log_source(log) };

    fs::path garbage = scratch.path() / "garbage.sqlite";
    write_file(garbage, std::string(8192, 'x'));

    // A real store whose last pages were lost.
    fs::path cut = scratch.path() / "cut.sqlite";
    history_report(cut, sources);
    fs::resize_file(cut, fs::file_size(cut) / 2);

    fs::path newer = scratch.path() / "newer.sqlite";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(newer.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(
        sqlite3_exec(db, "CREATE TABLE future(x); PRAGMA user_version = 7", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);

    struct refusal_case {
        fs::path store;
        std::string message;
    };
    const refusal_case cases[] = {
        { garbage, "the history store " + garbage.string() + " is damaged: file is not a database" },
        { cut, "the history store " + cut.string() + " is damaged: database disk image is malformed" },
        { newer,
            "the history store " + newer.string()
                + " was written by a newer version (schema 7, this one knows 6); it is left unchanged" },
    };
    for (auto const& c : cases) {
        std::string before = read_whole(c.store);
        try {
            history_report(c.store, sources);
            ADD_FAILURE() << c.store << " was used";
        } catch (const history_unusable& refused) {
            EXPECT_EQ(std::string(refused.what()), c.message);
        }
        EXPECT_EQ(read_whole(c.store), before) << c.store;
        EXPECT_FALSE(fs::exists(c.store.string() + "-journal")) << c.store;
    }
}

} // namespace

namespace {

// A log with a line longer than the reader's block is read, grows, and is rotated and compressed
// before the next run: the compressed copy's new lines are found after the part read before,
// the long line counted once as malformed.
TEST(history_scan, a_long_line_before_a_compressed_continuation_is_counted_once)
{
    temp_registry registry;
    scratch_folder scratch;
    std::mt19937_64 random(11);
    log_writer writer(random);
    constexpr std::size_t block = 256;
    fs::path log = scratch.path() / "access.log";
    std::string first = writer.line() + "\n" + std::string(3 * block, 'x') + "\n" + writer.line() + "\n";
    write_file(log, first);
    fs::path store = scratch.path() / "history.sqlite";
    history_options options { .block_bytes = block };
    scan_with_history(store, { open_log_source(log) }, log_format::combined, {}, quiet, counting(), options);

    std::string more;
    for (int i = 0; i < 5; ++i)
        more += writer.line() + "\n";
    append_file(log, more);
    fs::path whole = scratch.path() / "whole.log";
    write_file(whole, first + more);
    gzip_file(log, scratch.path() / "access.log.1.gz");

    auto history = scan_with_history(store, { open_log_source(scratch.path() / "access.log.1.gz") },
        log_format::combined, {}, quiet, counting(), options);
    auto full = scan_logs({ open_log_source(whole) }, log_format::combined, {}, quiet,
        scan_options { .workers = 1, .block_bytes = block, .counting = counting() });
    EXPECT_EQ(history.scan.malformed, 1u);
    EXPECT_EQ(report_of(history.scan, history.log_files), report_of(full, 1));
}

} // namespace

namespace {

std::string sql_text(const fs::path& store, const char* query)
{
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open(store.c_str(), &db) == SQLITE_OK)
        sqlite3_exec(
            db, query,
            [](void* out, int columns, char** values, char**) {
                for (int i = 0; i < columns; ++i)
                    *static_cast<std::string*>(out) += std::string(values[i] ? values[i] : "NULL") + ";";
                return 0;
            },
            &text, nullptr);
    sqlite3_close(db);
    return text;
}

// A store of the first version, as it was written then, is brought to the current one and keeps
// what it held.
TEST(history_scan, a_store_of_the_first_version_is_migrated)
{
    temp_registry registry;
    scratch_folder scratch;
    std::mt19937_64 random(5);
    fs::path log = write_big_log(scratch.path(), random, 30);
    fs::path store = scratch.path() / "history.sqlite";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                  "CREATE TABLE files(id INTEGER PRIMARY KEY, device INTEGER NOT NULL, inode INTEGER NOT NULL,"
                  " head BLOB NOT NULL, format TEXT NOT NULL, read_bytes INTEGER NOT NULL, lines INTEGER NOT NULL,"
                  " malformed INTEGER NOT NULL, first_bad_line INTEGER NOT NULL, last_path TEXT NOT NULL);"
                  "CREATE TABLE texts(id INTEGER PRIMARY KEY, text BLOB NOT NULL UNIQUE);"
                  "CREATE TABLE requests(file INTEGER NOT NULL, instant INTEGER NOT NULL, offset_minutes INTEGER"
                  " NOT NULL, flags INTEGER NOT NULL, status INTEGER NOT NULL, bytes INTEGER NOT NULL, host INTEGER"
                  " NOT NULL, path INTEGER NOT NULL, referrer INTEGER NOT NULL, agent INTEGER NOT NULL, site INTEGER"
                  " NOT NULL);"
                  "CREATE INDEX requests_by_instant ON requests(instant);"
                  "PRAGMA user_version = 1;",
                  nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);

    std::vector<log_source> sources { open_log_source(log) };
    EXPECT_EQ(history_report(store, sources), full_report(sources));
    EXPECT_EQ(sql_text(store, "PRAGMA user_version"), "6;");
    EXPECT_EQ(sql_text(store, "SELECT count(*) FROM months"), "0;");
    EXPECT_EQ(sql_text(store, "SELECT complete FROM files"), "0;");
    EXPECT_EQ(history_report(store, sources), full_report(sources));
}

// A compressed log read to its end is not decompressed again: its stream may be cut short later
// (a disk that lost its end) and the next run neither reads it nor fails on it.
TEST(history_scan, a_compressed_log_read_to_its_end_is_not_read_again)
{
    temp_registry registry;
    scratch_folder scratch;
    std::mt19937_64 random(9);
    fs::path log = write_big_log(scratch.path(), random, 2000);
    fs::path whole = scratch.path() / "whole.log";
    fs::copy_file(log, whole);
    fs::path packed = scratch.path() / "access.log.1.gz";
    gzip_file(log, packed);
    fs::path store = scratch.path() / "history.sqlite";
    EXPECT_EQ(history_report(store, { open_log_source(packed) }), full_report({ open_log_source(whole) }));
    EXPECT_EQ(sql_text(store, "SELECT complete FROM files"), "1;");

    fs::resize_file(packed, fs::file_size(packed) / 2);
    auto history
        = scan_with_history(store, { open_log_source(packed) }, log_format::auto_detect, {}, quiet, counting());
    EXPECT_EQ(history.scan.files.at(0).error, "");
    EXPECT_EQ(report_of(history.scan, history.log_files), full_report({ open_log_source(whole) }));
}

} // namespace

namespace {

// Turns a store into one of an older version, as that version wrote it: its requests one row
// each (versions 1 to 3) instead of blocks, and no day counts before version 3.
void make_older_store(const fs::path& store, int version)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* blocks = nullptr;
    sqlite3_stmt* add_text = nullptr;
    sqlite3_stmt* find_text = nullptr;
    sqlite3_stmt* add_row = nullptr;
    ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT file, data FROM blocks", -1, &blocks, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO texts(text) VALUES(?)", -1, &add_text, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id FROM texts WHERE text = ?", -1, &find_text, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(db,
                  "INSERT INTO requests(file, instant, offset_minutes, flags, status, bytes, host, path, referrer,"
                  " agent, site) VALUES(?,?,?,?,?,?,?,?,?,?,?)",
                  -1, &add_row, nullptr),
        SQLITE_OK);
    auto text_id = [&](std::string_view text) {
        for (auto* statement : { add_text, find_text }) {
            sqlite3_bind_blob(statement, 1, text.empty() ? "" : text.data(), static_cast<int>(text.size()), nullptr);
            sqlite3_step(statement);
        }
        std::int64_t id = sqlite3_column_int64(find_text, 0);
        sqlite3_reset(add_text);
        sqlite3_reset(find_text);
        return id;
    };
    std::uint64_t rows = 0;
    while (sqlite3_step(blocks) == SQLITE_ROW) {
        std::string data(static_cast<const char*>(sqlite3_column_blob(blocks, 1)),
            static_cast<std::size_t>(sqlite3_column_bytes(blocks, 1)));
        read_history_block(data, INT64_MIN, INT64_MAX, [&](const log_line& line, bool recovered) {
            sqlite3_bind_int64(add_row, 1, sqlite3_column_int64(blocks, 0));
            sqlite3_bind_int64(add_row, 2, line.time.instant());
            sqlite3_bind_int(add_row, 3, line.time.offset_minutes);
            sqlite3_bind_int(add_row, 4, (recovered ? 1 : 0) | (line.time.leap_second ? 2 : 0));
            sqlite3_bind_int(add_row, 5, line.status);
            sqlite3_bind_int64(add_row, 6, static_cast<std::int64_t>(line.bytes));
            int column = 7;
            for (std::string_view text : { line.host, line.path, line.referrer, line.agent, line.site })
                sqlite3_bind_int64(add_row, column++, text_id(text));
            EXPECT_EQ(sqlite3_step(add_row), SQLITE_DONE);
            sqlite3_reset(add_row);
            ++rows;
        });
    }
    for (auto* statement : { blocks, add_text, find_text, add_row })
        sqlite3_finalize(statement);
    EXPECT_GT(rows, 0u);
    std::string older = "DROP TABLE periods; DROP TABLE months; DROP TABLE edge; DROP TABLE blocks;"
        + std::string(version < 3 ? "DROP TABLE buckets;" : "") + "PRAGMA user_version = " + std::to_string(version)
        + "; COMMIT";
    ASSERT_EQ(sqlite3_exec(db, older.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Months of an older store whose requests are rows are brought down to their totals too: the
// rows go, and the totals are those of a report of the whole log.
TEST(history_scan, rows_of_an_older_store_are_removed_with_their_months)
{
    temp_registry registry;
    scratch_folder scratch;
    std::mt19937_64 random(17);
    log_writer writer(random);
    fs::path log = scratch.path() / "access.log";
    std::string text;
    for (int i = 0; i < 5000; ++i)
        text += writer.line() + "\n";
    write_file(log, text);
    fs::path store = scratch.path() / "history.sqlite";
    history_report(store, { open_log_source(log) });
    make_older_store(store, 3);

    history_options keep_a_day;
    keep_a_day.retention = { 1, writer.now / 86400 }; // every month before the last goes
    std::vector<log_source> sources { open_log_source(log) };
    auto read = scan_with_history(store, sources, log_format::auto_detect, {}, quiet, counting(), keep_a_day);
    ASSERT_TRUE(read.detail_from.has_value());
    EXPECT_EQ(
        sql_text(store,
            ("SELECT count(*) FROM requests WHERE instant + offset_minutes * 60 < " + std::to_string(*read.detail_from))
                .c_str()),
        "0;");
    EXPECT_NE(sql_text(store, "SELECT count(*) FROM months"), "0;");
    auto full = full_report(sources)["MonthlyHistory"];
    auto history = report_of(read.scan, read.log_files, read.earlier_months)["MonthlyHistory"];
    ASSERT_EQ(history.size(), full.size());
    ASSERT_GE(full.size(), 2u);
    // The months kept as totals; the last one's visits may begin before it (it counts what it keeps).
    EXPECT_EQ(table(history.begin(), history.end() - 1), table(full.begin(), full.end() - 1));
}

// Stores of the second and third versions kept each request as a row (the second without day
// counts): their requests are still counted, and a day that gets new lines takes its old ones
// into its counts.
TEST(history_scan, requests_of_an_older_store_are_counted)
{
    temp_registry registry;
    machine_zone zone("IST-5:30");
    for (int version : { 2, 3 }) {
        scratch_folder scratch;
        std::mt19937_64 random(13);
        log_writer writer(random);
        fs::path log = scratch.path() / "access.log";
        std::string text;
        for (int i = 0; i < 400; ++i)
            text += writer.line() + "\n";
        write_file(log, text);
        fs::path store = scratch.path() / "history.sqlite";
        history_report(store, { open_log_source(log) });
        make_older_store(store, version);

        // The new lines begin on the day the old ones end.
        writer.now -= 3 * 3600;
        std::string more;
        for (int i = 0; i < 400; ++i)
            more += writer.line() + "\n";
        append_file(log, more);
        std::vector<log_source> sources { open_log_source(log) };
        auto full = [&](const time_filter& filter) {
            return report_of(
                scan_logs(sources, log_format::auto_detect, filter, quiet, { .workers = 1, .counting = counting() }),
                1);
        };
        auto history = [&](const time_filter& filter) {
            auto read = scan_with_history(store, sources, log_format::auto_detect, filter, quiet, counting());
            return report_of(read.scan, read.log_files);
        };
        EXPECT_EQ(history({}), full({})) << "version " << version;
        EXPECT_EQ(sql_text(store, "PRAGMA user_version"), "6;");
        for (int i = 0; i < 20; ++i) {
            time_filter filter = random_range(random, 1'700'000'000, writer.now);
            EXPECT_EQ(history(filter), full(filter)) << "version " << version << ", " << describe(filter);
        }
    }
}

// Counts kept under other counting settings are never mixed in: a robot added to the list or
// another visit gap between two runs, and back, and each report is that of a full read with the
// run's own settings.
TEST(history_scan, days_counted_under_other_settings_are_counted_again)
{
    temp_registry registry;
    scratch_folder scratch;
    fs::path fox_robots = scratch.path() / "robot_agents.txt";
    write_file(fox_robots, read_whole(fs::path(ROOT_DIR) / "robot_agents.txt") + "text\tfirefox\tFox watcher\n");
    struct run_settings {
        bool classifier { true };
        bool fox_robot { false };
        std::int64_t gap_minutes { 30 };
    };
    struct settings_case {
        const char* change;
        run_settings other;
    };
    const settings_case cases[] = {
        { "a robot added to the list", { .fox_robot = true } },
        { "another visit gap", { .gap_minutes = 10 } },
        { "no classifier", { .classifier = false } },
    };
    // Each reading gets a classifier of its own: one that was handed kept verdicts must not
    // answer for the full read it is compared with.
    std::vector<std::unique_ptr<shared_classifier_t>> classifiers;
    auto settings_of = [&](const run_settings& run) {
        count_settings made { nullptr, run.gap_minutes * 60 };
        if (run.classifier) {
            classifiers.push_back(
                std::make_unique<shared_classifier_t>(agent_classifier_t(agent_database_t::load(AGENT_DATABASE),
                    robot_list_t::load(run.fox_robot ? fox_robots : fs::path(ROOT_DIR) / "robot_agents.txt"))));
            made.agents = classifiers.back().get();
        }
        return made;
    };
    for (auto const& c : cases) {
        std::mt19937_64 random(17);
        fs::path log = scratch.path() / "access.log";
        fs::remove(log);
        write_big_log(scratch.path(), random, 600);
        fs::path store = scratch.path() / "history.sqlite";
        fs::remove(store);
        std::vector<log_source> sources { open_log_source(log) };
        // A range over whole days and one that cuts them.
        const time_filter ranges[] = { {}, { .start_ms = 1'700'050'000'000, .end_ms = 1'700'400'000'000 } };
        // The last run reads every day from counts kept under its own settings, with a classifier
        // that has told no agent yet: the kept verdicts serve.
        for (const run_settings& run : { run_settings {}, c.other, run_settings {}, run_settings {} }) {
            for (auto const& filter : ranges) {
                auto history
                    = scan_with_history(store, sources, log_format::auto_detect, filter, quiet, settings_of(run));
                auto full = scan_logs(
                    sources, log_format::auto_detect, filter, quiet, { .workers = 1, .counting = settings_of(run) });
                EXPECT_EQ(report_of(history.scan, history.log_files), report_of(full, 1))
                    << c.change << ", " << describe(filter);
            }
        }
    }
}

} // namespace

namespace {

// A request line of one visitor (people's agent) at `instant` (UTC seconds), written in UTC.
std::string visitor_line(std::int64_t instant, const char* host = "10.0.0.9")
{
    static const char* months[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    std::int64_t days = instant / 86400;
    std::int64_t seconds = instant % 86400;
    civil_date date = civil_from_days(days);
    char text[256];
    std::snprintf(text, sizeof text,
        "%s - - [%02d/%s/%04d:%02lld:%02lld:%02lld +0000] \"GET /page%lld.html HTTP/1.1\" 200 100 \"-\" "
        "\"Mozilla/5.0 (X11; Linux x86_64; rv:99.0) Gecko/20100101 Firefox/99.0\"",
        host, date.day, months[date.month - 1], date.year, static_cast<long long>(seconds / 3600),
        static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60),
        static_cast<long long>(instant / 600 % 7));
    return text;
}

// A month read whole is kept as one period with its inner visits and visitors only summed; the
// next report of the month reads that period, unless a change could reach inside it: a late line
// (ended, or still being written), or other counting settings. Each report equals a full read.
TEST(history_scan, a_month_kept_whole_serves_only_while_nothing_reaches_inside_it)
{
    temp_registry registry;
    scratch_folder scratch;
    machine_zone zone("UTC0");
    constexpr std::int64_t november = 1'698'796'800; // 2023-11-01 00:00 UTC
    constexpr std::int64_t december = 1'701'388'800;
    const time_filter month { .start_ms = november * 1000, .end_ms = december * 1000 - 1 };
    // Right after a request of the visitor's, in the middle of the month (its visit and its day
    // are summed in the period).
    const std::int64_t inside = november + 14 * 86400 + 12 * 3600 + 30;
    struct change_case {
        const char* change;
        std::string appended;
        std::int64_t gap_minutes;
        bool period_kept; // the month's period is still the one the first report made
    };
    const change_case cases[] = {
        { "a late line", visitor_line(inside) + "\n", 30, false },
        { "a late line still being written", visitor_line(inside), 30, true },
        { "a line of the next month", visitor_line(december + 2 * 86400) + "\n", 30, true },
        { "another visit gap", "", 10, false },
    };
    for (auto const& c : cases) {
        fs::path log = scratch.path() / "access.log";
        std::string text;
        for (std::int64_t at = november - 86400; at < december + 86400; at += 7 * 60)
            text += visitor_line(at) + "\n" + visitor_line(at + 60, "10.0.0.10") + "\n";
        write_file(log, text);
        fs::path store = scratch.path() / "history.sqlite";
        fs::remove(store);
        std::vector<log_source> sources { open_log_source(log) };
        scan_with_history(store, sources, log_format::combined, month, quiet, counting());
        ASSERT_EQ(sql_text(store, "SELECT count(*) FROM periods WHERE start = 1698796800 AND end = 1701388800"), "1;")
            << c.change;
        std::string period = sql_text(store, "SELECT hex(counts) FROM periods WHERE start = 1698796800");

        append_file(log, c.appended);
        sources = { open_log_source(log) };
        count_settings settings { &shipped_agents(), c.gap_minutes * 60 };
        for (auto const& filter : { month, time_filter {} }) {
            auto history = scan_with_history(store, sources, log_format::combined, filter, quiet, settings);
            auto full = scan_logs(sources, log_format::combined, filter, quiet, { .workers = 1, .counting = settings });
            EXPECT_EQ(report_of(history.scan, history.log_files), report_of(full, 1))
                << c.change << ", " << describe(filter);
        }
        EXPECT_EQ(sql_text(store, "SELECT hex(counts) FROM periods WHERE start = 1698796800") == period, c.period_kept)
            << c.change;
    }
}

} // namespace

namespace {

// Agent files that changed without changing any robot verdict (a comment added to the robot
// list) leave the days' counts valid: they are kept again with the new files' fingerprint, so the
// next run takes their verdicts instead of telling every agent again.
TEST(history_scan, days_read_with_other_agent_files_are_kept_with_their_verdicts)
{
    temp_registry registry;
    scratch_folder scratch;
    fs::path commented = scratch.path() / "robot_agents.txt";
    write_file(commented, read_whole(fs::path(ROOT_DIR) / "robot_agents.txt") + "# a comment\n");
    auto classifier = [&](const fs::path& robots) {
        return std::make_unique<shared_classifier_t>(
            agent_classifier_t(agent_database_t::load(AGENT_DATABASE), robot_list_t::load(robots)));
    };
    auto before = classifier(fs::path(ROOT_DIR) / "robot_agents.txt");
    auto after = classifier(commented);
    ASSERT_NE(before->fingerprint(), after->fingerprint());

    std::mt19937_64 random(23);
    fs::path log = write_big_log(scratch.path(), random, 600);
    std::vector<log_source> sources { open_log_source(log) };
    fs::path store = scratch.path() / "history.sqlite";
    scan_with_history(store, sources, log_format::auto_detect, {}, quiet, { before.get(), 30 * 60 });
    auto history = scan_with_history(store, sources, log_format::auto_detect, {}, quiet, { after.get(), 30 * 60 });
    auto oracle = classifier(commented);
    auto full = scan_logs(
        sources, log_format::auto_detect, {}, quiet, { .workers = 1, .counting = { oracle.get(), 30 * 60 } });
    EXPECT_EQ(report_of(history.scan, history.log_files), report_of(full, 1));

    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(store.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* buckets = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT counts FROM buckets", -1, &buckets, nullptr), SQLITE_OK);
    int count = 0;
    while (sqlite3_step(buckets) == SQLITE_ROW) {
        std::string_view counts(static_cast<const char*>(sqlite3_column_blob(buckets, 0)),
            static_cast<std::size_t>(sqlite3_column_bytes(buckets, 0)));
        EXPECT_EQ(aggregates_codec::counted_with(counts), after->fingerprint()) << "bucket " << count;
        ++count;
    }
    sqlite3_finalize(buckets);
    sqlite3_close(db);
    EXPECT_GT(count, 2);
}

// A compressed log cut half-way counts its whole lines before the cut, as a full read does, in its
// stored requests and its days' counts alike: the next run, from the store alone, gives the same
// report.
TEST(history_scan, a_log_cut_half_way_keeps_its_lines_before_the_cut_and_their_counts)
{
    temp_registry registry;
    scratch_folder scratch;
    std::mt19937_64 random(19);
    fs::create_directories(scratch.path() / "broken");
    fs::create_directories(scratch.path() / "good");
    fs::path broken = write_big_log(scratch.path() / "broken", random, 3000);
    gzip_file(broken, scratch.path() / "broken" / "access.log.1.gz");
    broken = scratch.path() / "broken" / "access.log.1.gz";
    fs::resize_file(broken, fs::file_size(broken) / 2);
    std::mt19937_64 other(20); // another log: a copy of the cut one's head would be that log again
    fs::path good = write_big_log(scratch.path() / "good", other, 500);

    fs::path store = scratch.path() / "history.sqlite";
    auto history = scan_with_history(
        store, { open_log_source(broken), open_log_source(good) }, log_format::auto_detect, {}, quiet, counting());
    EXPECT_NE(history.scan.files.at(0).error, "");
    auto full = full_report({ open_log_source(broken), open_log_source(good) });
    EXPECT_EQ(report_of(history.scan, history.log_files), full);
    ASSERT_NE(full, full_report({ open_log_source(good) })); // the cut log's lines count
    // And the next run, from the store alone.
    EXPECT_EQ(history_report(store, { open_log_source(broken), open_log_source(good) }), full);
}

} // namespace

namespace {

// A block gives back each request as it was stored (texts empty or not, offsets east and west,
// leap seconds, recovered lines, sizes beyond 32 bits), and only those inside the asked range.
TEST(history_block, gives_back_the_requests_of_a_range_as_stored)
{
    struct stored {
        std::string host, path, referrer, agent, site;
        int status;
        std::uint64_t bytes;
        std::int64_t instant;
        int offset_minutes;
        bool leap_second;
        bool recovered;
    };
    const stored requests[] = {
        { "10.0.0.1", "/", "", "", "", 200, 0, 1'700'000'000, 0, false, false },
        { "2001:db8::1", "/a b", "https://example.org/", "Mozilla/5.0", "www.example.net", 404, 5'000'000'000ULL,
            1'700'000'060, 330, true, false },
        { "10.0.0.1", "/", "", "curl/7.88.1", "", 999, 17, 1'699'999'990, -210, false, true },
        { "example.net", "/x", "not a url", "Mozilla/5.0", "", 0, 1, 1'700'086'399, 345, false, false },
    };
    history_block_writer writer;
    for (auto const& r : requests) {
        log_line line { r.host, r.path, r.referrer, r.agent, r.site, r.status, r.bytes,
            { r.instant + r.offset_minutes * 60, r.offset_minutes, r.leap_second } };
        writer.add(line, r.recovered);
    }
    EXPECT_EQ(writer.first(), 1'699'999'990);
    EXPECT_EQ(writer.last(), 1'700'086'399);
    std::string block = writer.finish();
    EXPECT_EQ(writer.requests(), 0u);

    struct range_case {
        std::int64_t first, last;
        std::vector<std::size_t> expected; // indices into requests, in stored order
    };
    const range_case cases[] = {
        { INT64_MIN, INT64_MAX, { 0, 1, 2, 3 } },
        { 1'700'000'000, 1'700'000'060, { 0, 1 } },
        { 1'700'000'001, 1'700'086'398, { 1 } },
        { 1'699'999'990, 1'699'999'999, { 2 } },
        { 1'700'086'400, INT64_MAX, {} },
    };
    for (auto const& c : cases) {
        std::vector<std::size_t> found;
        read_history_block(block, c.first, c.last, [&](const log_line& line, bool recovered) {
            auto match = std::find_if(std::begin(requests), std::end(requests), [&](const stored& r) {
                return r.host == line.host && r.path == line.path && r.referrer == line.referrer
                    && r.agent == line.agent && r.site == line.site && r.status == line.status && r.bytes == line.bytes
                    && r.instant == line.time.instant() && r.offset_minutes == line.time.offset_minutes
                    && r.leap_second == line.time.leap_second && r.recovered == recovered;
            });
            ASSERT_NE(match, std::end(requests)) << line.host << " " << line.path;
            found.push_back(static_cast<std::size_t>(match - std::begin(requests)));
        });
        EXPECT_EQ(found, c.expected) << c.first << ".." << c.last;
    }
    // Bytes that are no block are refused, never read as requests.
    for (std::string damaged :
        { std::string(), block.substr(0, block.size() / 2), block + "x", "\x07" + block.substr(1) })
        EXPECT_THROW(read_history_block(damaged, INT64_MIN, INT64_MAX, [](const log_line&, bool) {}), damaged_bytes);
}

// The block of a day being stored knows a line's texts by the copies the day's counts keep (not
// by the line's own texts, which the reader overwrites line after line); a text with no copy (an
// empty one) or a line added without copies goes by the text itself. Read back, every request
// is as it was written.
TEST(history_block, knows_texts_by_the_copies_the_day_counts_keep)
{
    struct written {
        std::string host, path, referrer, agent, site;
        bool with_copies;
    };
    const written lines[] = {
        { "10.0.0.1", "/a", "", "Mozilla/5.0", "", true },
        { "10.0.0.2", "/a", "https://example.org/a", "Mozilla/5.0", "www.example.net", true },
        { "10.0.0.1", "/b", "/a", "curl/7.88.1", "www.example.net", true },
        // The same texts again, in other fields: a path as a referrer, a host as a site.
        { "10.0.0.2", "https://example.org/a", "/b", "Mozilla/5.0", "10.0.0.1", true },
        { "10.0.0.1", "/a", "", "curl/7.88.1", "", false },
        { "10.0.0.3", "/c", "/a", "Mozilla/5.0", "", false },
        { "10.0.0.3", "/c", "/a", "Mozilla/5.0", "www.example.net", true },
    };
    aggregates_t counts;
    history_block_writer writer;
    std::string buffer; // where the reader would have the line: overwritten by the next one
    for (auto const& w : lines) {
        buffer = w.host + w.path + w.referrer + w.agent + w.site;
        std::string_view text = buffer;
        auto take = [&](std::size_t size) {
            auto part = text.substr(0, size);
            text.remove_prefix(size);
            return part;
        };
        log_line line;
        line.host = take(w.host.size());
        line.path = take(w.path.size());
        line.referrer = take(w.referrer.size());
        line.agent = take(w.agent.size());
        line.site = take(w.site.size());
        line.status = 200;
        line.time = { 1'700'000'000, 0, false };
        kept_texts kept;
        counts.add(line, &kept);
        writer.add(line, false, w.with_copies ? &kept : nullptr);
    }
    std::string block = writer.finish();
    std::size_t next = 0;
    read_history_block(block, INT64_MIN, INT64_MAX, [&](const log_line& line, bool) {
        ASSERT_LT(next, std::size(lines));
        auto const& w = lines[next++];
        EXPECT_EQ(line.host, w.host) << next;
        EXPECT_EQ(line.path, w.path) << next;
        EXPECT_EQ(line.referrer, w.referrer) << next;
        EXPECT_EQ(line.agent, w.agent) << next;
        EXPECT_EQ(line.site, w.site) << next;
    });
    EXPECT_EQ(next, std::size(lines));
}

} // namespace
