// A history that keeps requests for a number of days: months older than that keep only their
// totals, which equal the Monthly history of a report made from every log; a report whose range
// stays within the requests kept equals that report in every section; one that reaches back to
// a month kept as totals is told so; a run killed while it removes a month changes nothing.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "formats/civil_time.h"
#include "history/history_retention.h"
#include "history/history_scan.h"
#include "history/history_store.h"
#include "platform/registry_key.h"
#include "report/data_writer.h"
#include "report/section_kinds.h"
#include "support/scratch_folder.h"
#include "support/section_tables.h"
#include "testing/temp_registry.h"

namespace {

using namespace logparser;
namespace fs = std::filesystem;

using table = section_table;

constexpr std::int64_t day = 86400;
constexpr std::int64_t visit_gap = 30 * 60;

shared_classifier_t& shipped_agents()
{
    static shared_classifier_t classifier(agent_classifier_t(agent_database_t::load(AGENT_DATABASE),
        robot_list_t::load(std::filesystem::path(ROOT_DIR) / "robot_agents.txt")));
    return classifier;
}

count_settings counting()
{
    return { &shipped_agents(), visit_gap };
}

const scan_progress quiet = [](std::uint64_t, std::size_t) {};

std::string month_text(int key)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d", key / 100, key % 100);
    return text;
}

int month_of(std::int64_t local_seconds)
{
    civil_date date = civil_from_days(local_seconds / day);
    return date.year * 100 + date.month;
}

// One request of the site, as a log in the zone `zone` (minutes east of UTC) writes it.
struct request_line {
    std::int64_t instant;
    int log; // which of the site's logs writes it
    std::string text;
};

struct site_log {
    const char* name;
    int zone;
};

// Three logs of one site, written in zones with half-hour and odd offsets, so that a month's
// requests in one log lie hours before or after those of another by instant.
constexpr site_log site_logs[] = { { "india.log", 330 }, { "newfoundland.log", -210 }, { "utc.log", 0 } };

std::string stamp(std::int64_t instant, int zone)
{
    static const char* months[]
        = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };
    std::int64_t local = instant + zone * 60;
    civil_date date = civil_from_days(local / day);
    std::int64_t seconds = local % day;
    char text[64];
    std::snprintf(text, sizeof text, "%02d/%s/%04d:%02lld:%02lld:%02lld %c%02d%02d", date.day, months[date.month - 1],
        date.year, static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
        static_cast<long long>(seconds % 60), zone < 0 ? '-' : '+', std::abs(zone) / 60, std::abs(zone) % 60);
    return text;
}

// A small site: a few requests on most days, none at all in one month of a long stretch, and
// at every month's end (as each log writes it) a reader whose visit runs across midnight into
// the next month.
std::vector<request_line> site_history(
    std::mt19937_64& random, std::int64_t first_day, std::int64_t last_day, std::size_t most_per_day = 6)
{
    static const char* hosts[] = { "10.0.0.1", "10.0.0.2", "192.168.1.7", "2001:db8::1" };
    static const char* agents[] = { "Mozilla/5.0 (X11; Linux x86_64; rv:99.0) Gecko/20100101 Firefox/99.0",
        "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36",
        "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)", "curl/7.88.1" };
    static const char* paths[] = { "/", "/about.html", "/style.css", "/logo.png", "/shop/cart", "/missing" };
    static const int statuses[] = { 200, 200, 304, 404 };
    auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    auto line = [&](std::int64_t instant, int log, const char* host, const char* agent) {
        std::string text = std::string(host) + " - - [" + stamp(instant, site_logs[log].zone) + "] \"GET "
            + paths[pick(std::size(paths))] + " HTTP/1.1\" " + std::to_string(statuses[pick(std::size(statuses))]) + " "
            + std::to_string(pick(4000)) + " \"-\" \"" + agent + "\"";
        return request_line { instant, log, text };
    };
    const int quiet_month = last_day - first_day > 300 ? month_of((first_day + (last_day - first_day) / 3) * day) : 0;
    std::vector<request_line> lines;
    for (std::int64_t d = first_day; d <= last_day; ++d) {
        if (month_of(d * day) == quiet_month || pick(7) == 0)
            continue;
        for (std::size_t n = pick(most_per_day + 1); n > 0; --n) {
            int log = static_cast<int>(pick(std::size(site_logs)));
            lines.push_back(line(d * day + static_cast<std::int64_t>(pick(day)), log, hosts[pick(std::size(hosts))],
                agents[pick(std::size(agents))]));
        }
        civil_date date = civil_from_days(d);
        if (civil_from_days(d + 1).month != date.month) {
            // From 23:00 to 01:00 of the log's clock, every ten minutes.
            int log = static_cast<int>(pick(std::size(site_logs)));
            std::int64_t midnight = (d + 1) * day - site_logs[log].zone * 60;
            for (std::int64_t at = midnight - 3600; at <= midnight + 3600; at += 600)
                lines.push_back(line(at, log, "172.16.0.9", agents[0]));
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](auto const& a, auto const& b) { return a.instant < b.instant; });
    return lines;
}

// The site's logs as they stand at a moment, in `folder`: what a run reads, and what a report of
// every log is made from.
class site_folder {
public:
    site_folder(const fs::path& folder, const std::vector<request_line>& lines)
        : folder(folder)
        , lines(lines)
    {
    }

    // Writes every request before `now` (UTC seconds) that is not yet written.
    void write_until(std::int64_t now)
    {
        std::vector<std::string> added(std::size(site_logs));
        for (; written < lines.size() && lines[written].instant < now; ++written)
            added[static_cast<std::size_t>(lines[written].log)] += lines[written].text + "\n";
        for (std::size_t log = 0; log < added.size(); ++log)
            std::ofstream(folder / site_logs[log].name, std::ios::binary | std::ios::app) << added[log];
    }

    std::vector<log_source> sources() const
    {
        std::vector<log_source> found;
        for (auto const& log : site_logs)
            if (fs::exists(folder / log.name))
                found.push_back(open_log_source(folder / log.name));
        return found;
    }

    // The written requests' instants by the month their log wrote them in.
    std::map<int, std::pair<std::int64_t, std::int64_t>> month_spans() const
    {
        std::map<int, std::pair<std::int64_t, std::int64_t>> spans;
        for (std::size_t i = 0; i < written; ++i) {
            int month = month_of(lines[i].instant + site_logs[lines[i].log].zone * 60);
            auto [found, is_new] = spans.try_emplace(month, lines[i].instant, lines[i].instant);
            found->second.first = std::min(found->second.first, lines[i].instant);
            found->second.second = std::max(found->second.second, lines[i].instant);
        }
        return spans;
    }

    std::size_t written_lines() const noexcept { return written; }

private:
    fs::path folder;
    const std::vector<request_line>& lines;
    std::size_t written { 0 };
};

time_filter range(std::optional<std::int64_t> first, std::optional<std::int64_t> last)
{
    time_filter filter;
    if (first)
        filter.start_ms = *first * 1000;
    if (last)
        filter.end_ms = *last * 1000;
    return filter;
}

std::string describe(const time_filter& filter)
{
    return "range [" + (filter.start_ms ? std::to_string(*filter.start_ms / 1000) : std::string("-inf")) + ", "
        + (filter.end_ms ? std::to_string(*filter.end_ms / 1000) : std::string("+inf")) + "]";
}

std::int64_t sql_number(const fs::path& store, const std::string& query)
{
    sqlite3* db = nullptr;
    std::int64_t number = -1;
    // Read-write: a run killed mid-way leaves a journal that the first reader rolls back.
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            number = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return number;
}

// The requests a store holds for its reports, and how many of them its logs wrote before `before`
// (local seconds).
struct stored_count {
    std::int64_t all { 0 };
    std::int64_t written_before { 0 };
};

stored_count stored_requests(const fs::path& store, std::int64_t before = INT64_MIN)
{
    auto opened = history_store_t::open(store, 1000);
    stored_count count;
    opened->replay(INT64_MIN, INT64_MAX, [&](const log_line& line, bool) {
        ++count.all;
        if (line.time.local_seconds < before)
            ++count.written_before;
    });
    return count;
}

struct retention_case {
    std::uint32_t keep_days;
    std::uint64_t seed;
};

// Runs now and then over a year and a half, each keeping `keep_days` days. After each run:
// the months kept as totals are the Monthly history rows of a report of every log; a report
// whose range reaches none of their requests equals that report in every section, and only such
// a report has no warning; nothing kept is older than the month `keep_days` before.
TEST(history_retention, months_kept_as_totals_equal_a_report_of_every_log)
{
    temp_registry registry;
    const retention_case cases[] = { { 1, 1 }, { 31, 2 }, { 45, 3 }, { 100, 4 }, { 400, 5 } };
    const std::int64_t first_day = days_from_civil(2023, 11, 20);
    const std::int64_t last_day = days_from_civil(2025, 3, 5);
    for (auto const& c : cases) {
        SCOPED_TRACE("keep " + std::to_string(c.keep_days) + " days, seed " + std::to_string(c.seed));
        std::mt19937_64 random(c.seed);
        scratch_folder scratch;
        auto lines = site_history(random, first_day, last_day);
        site_folder logs(scratch.path(), lines);
        fs::path store = scratch.path() / "history.sqlite";
        bool removed_any = false;
        // Runs while the site writes, then one long after it stopped (an archive): the days kept
        // are counted from its latest request, not from that run's day.
        std::vector<std::int64_t> run_days;
        for (std::int64_t today = first_day + 3; today <= last_day + 2;
             today += 9 + static_cast<std::int64_t>(random() % 50))
            run_days.push_back(today);
        run_days.push_back(last_day + 900);
        for (std::int64_t today : run_days) {
            SCOPED_TRACE("run on day " + std::to_string(today));
            std::int64_t now = today * day + static_cast<std::int64_t>(random() % day);
            logs.write_until(now);
            history_options options;
            options.retention = { c.keep_days, today };
            auto all = scan_with_history(store, logs.sources(), log_format::combined, {}, quiet, counting(), options);
            auto full = scan_logs(
                logs.sources(), log_format::combined, {}, quiet, scan_options { .workers = 1, .counting = counting() });

            // Detail is kept from the first day of the month `keep_days` before the latest request
            // stored (its UTC day; today when that is earlier), or longer.
            std::int64_t latest_day = today; // the site's requests all lie after 1970
            bool stored_any = false;
            history_store_t::open(store, 1000)->replay(INT64_MIN, INT64_MAX, [&](const log_line& line, bool) {
                latest_day = stored_any ? std::max(latest_day, line.time.instant() / day) : line.time.instant() / day;
                stored_any = true;
            });
            civil_date cut = civil_from_days(std::min(today, latest_day) - c.keep_days);
            std::int64_t kept_from = days_from_civil(cut.year, cut.month, 1) * day;
            auto spans = logs.month_spans();
            bool anything_older = !spans.empty() && spans.begin()->first < month_of(kept_from);
            ASSERT_EQ(all.detail_from.has_value(), anything_older || removed_any);
            if (all.detail_from) {
                EXPECT_EQ(*all.detail_from, kept_from);
            }
            removed_any = all.detail_from.has_value();
            const int first_kept = all.detail_from ? month_of(*all.detail_from) : 0;

            // The Monthly history of all: the months kept as totals row for row; the months kept
            // whole too, but for the visits of the first, which may begin before it.
            table history_months = report_of(all.scan, all.log_files, all.earlier_months)["MonthlyHistory"];
            table full_months = report_of(full, logs.sources().size())["MonthlyHistory"];
            ASSERT_EQ(history_months.size(), full_months.size());
            for (std::size_t i = 0; i < full_months.size(); ++i) {
                auto expected = full_months[i];
                if (all.detail_from && expected[0] == month_text(first_kept))
                    expected[3] = history_months[i][3];
                EXPECT_EQ(history_months[i], expected) << "month " << full_months[i][0];
            }

            // Ranges around the cut, and any range: told exactly when they reach a month kept as
            // totals; equal to a report of every log when they do not.
            std::int64_t span_first = first_day * day;
            std::int64_t span_last = now;
            for (int r = 0; r < 6; ++r) {
                auto anywhere = [&] {
                    return span_first
                        + static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(span_last - span_first));
                };
                auto near_cut = [&] { return kept_from - 2 * day + static_cast<std::int64_t>(random() % (4 * day)); };
                std::optional<std::int64_t> first = r % 3 == 0 ? near_cut() : anywhere();
                std::optional<std::int64_t> last = r % 2 ? std::optional<std::int64_t> {} : anywhere();
                if (r == 5)
                    first.reset();
                if (first && last && *first > *last)
                    std::swap(*first, *last);
                time_filter filter = range(first, last);
                SCOPED_TRACE(describe(filter));
                auto history = scan_with_history(
                    store, logs.sources(), log_format::combined, filter, quiet, counting(), options);
                bool reaches = false;
                for (auto const& [month, instants] : spans)
                    if (all.detail_from && month < first_kept && (!last || instants.first <= *last)
                        && (!first || instants.second >= *first))
                        reaches = true;
                EXPECT_EQ(history.range_before_detail, reaches);
                if (reaches)
                    continue;
                auto full_range = scan_logs(logs.sources(), log_format::combined, filter, quiet,
                    scan_options { .workers = 1, .counting = counting() });
                EXPECT_EQ(report_of(history.scan, history.log_files, history.earlier_months),
                    report_of(full_range, logs.sources().size()));
            }

            // What was removed is gone: the store holds no request of a month kept as totals.
            if (all.detail_from) {
                EXPECT_EQ(stored_requests(store, *all.detail_from).written_before, 0);
            }
        }
        if (c.keep_days < 400) {
            EXPECT_LT(stored_requests(store).all, static_cast<std::int64_t>(logs.written_lines()) / 2);
        }
        EXPECT_TRUE(removed_any);
    }
}

// A run killed at any moment while it removes months (at each report of its progress, the
// last just before it commits) leaves the store as the run before left it; the next run removes
// the months whole.
TEST(history_retention, a_run_killed_while_it_removes_months_changes_nothing)
{
    temp_registry registry;
    scratch_folder scratch;
    std::mt19937_64 random(21);
    const std::int64_t first_day = days_from_civil(2024, 1, 1);
    const std::int64_t last_day = days_from_civil(2024, 3, 31);
    auto lines = site_history(random, first_day, last_day, 2400);
    site_folder logs(scratch.path(), lines);
    logs.write_until((last_day + 1) * day);
    fs::path store = scratch.path() / "history.sqlite";
    history_options keep_all;
    auto before = scan_with_history(store, logs.sources(), log_format::combined, {}, quiet, counting(), keep_all);
    auto report_before = report_of(before.scan, before.log_files);
    const std::int64_t requests_before = stored_requests(store).all;
    ASSERT_GT(requests_before, 2 * 16384);

    history_options keep_ten_days;
    keep_ten_days.retention = { 10, days_from_civil(2024, 3, 12) }; // January and February go
    int kills = 0;
    for (int kill_at = 1;; ++kill_at) {
        pid_t pid = fork();
        if (pid == 0) {
            int calls = 0;
            scan_progress progress = [&](std::uint64_t, std::size_t) {
                if (++calls == kill_at)
                    raise(SIGKILL);
            };
            try {
                scan_with_history(store, logs.sources(), log_format::combined, {}, progress, counting(), keep_ten_days);
            } catch (...) {
                _exit(2);
            }
            _exit(0);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFSIGNALED(status)) {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            break;
        }
        ++kills;
        SCOPED_TRACE("killed at progress report " + std::to_string(kill_at));
        EXPECT_EQ(stored_requests(store).all, requests_before);
        EXPECT_EQ(sql_number(store, "SELECT count(*) FROM months"), 0);
        auto again = scan_with_history(store, logs.sources(), log_format::combined, {}, quiet, counting(), keep_all);
        EXPECT_EQ(report_of(again.scan, again.log_files), report_before);
    }
    // Each log's start and the end of reading, then at least two while months are counted and
    // one when their requests are gone.
    EXPECT_GE(kills, 7);
    EXPECT_EQ(sql_number(store, "SELECT count(*) FROM months"), 2);
    auto after = scan_with_history(store, logs.sources(), log_format::combined, {}, quiet, counting(), keep_ten_days);
    EXPECT_EQ(after.earlier_months.size(), 2u);
    table months = report_of(after.scan, after.log_files, after.earlier_months)["MonthlyHistory"];
    ASSERT_EQ(months.size(), 3u);
    EXPECT_EQ(table(months.begin(), months.begin() + 2),
        table(report_before["MonthlyHistory"].begin(), report_before["MonthlyHistory"].begin() + 2));
}

// A log read after its months were brought down to totals adds nothing to them: its requests
// of those months are refused (and counted), the others stored as any.
TEST(history_retention, requests_of_months_kept_as_totals_are_refused)
{
    temp_registry registry;
    scratch_folder scratch;
    std::mt19937_64 random(23);
    auto lines = site_history(random, days_from_civil(2024, 1, 1), days_from_civil(2024, 3, 31));
    site_folder logs(scratch.path(), lines);
    logs.write_until(days_from_civil(2024, 4, 1) * day);
    fs::path store = scratch.path() / "history.sqlite";
    history_options keep_ten_days;
    keep_ten_days.retention = { 10, days_from_civil(2024, 3, 12) }; // January and February go
    auto before = scan_with_history(store, logs.sources(), log_format::combined, {}, quiet, counting(), keep_ten_days);
    ASSERT_EQ(*before.detail_from, days_from_civil(2024, 3, 1) * day);

    // An old log found late: a request of February (as its log wrote it) and one of March.
    std::ofstream(scratch.path() / "late.log")
        << "10.0.0.9 - - [29/Feb/2024:23:59:59 -0330] \"GET / HTTP/1.1\" 200 10 \"-\" \"curl/7.88.1\"\n"
        << "10.0.0.9 - - [01/Mar/2024:00:00:00 +0530] \"GET / HTTP/1.1\" 200 10 \"-\" \"curl/7.88.1\"\n";
    auto sources = logs.sources();
    sources.push_back(open_log_source(scratch.path() / "late.log"));
    auto after = scan_with_history(store, sources, log_format::combined, {}, quiet, counting(), keep_ten_days);
    EXPECT_EQ(after.refused, 1u);
    auto months_before = report_of(before.scan, before.log_files, before.earlier_months)["MonthlyHistory"];
    auto months_after = report_of(after.scan, after.log_files, after.earlier_months)["MonthlyHistory"];
    ASSERT_EQ(months_after.size(), months_before.size());
    EXPECT_EQ(months_after[1], months_before[1]); // February, as it was
    EXPECT_EQ(std::stoi(months_after[2][1]), std::stoi(months_before[2][1]) + 1); // March, one more
}

// The registry's "HistoryDays": 400 when unset, 0 for ever; what is no number of days from 0 to
// 100000 is refused with a message, and nothing is removed.
TEST(history_retention, the_registry_sets_the_days_kept)
{
    temp_registry registry;
    auto key = registry_key_t::create(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer\\Parser");
    const std::string rule = "; it must be a number of days from 1 to 100000, or 0 to keep every request. Nothing is"
                             " removed from the history store.";
    struct days_case {
        std::optional<DWORD> dword;
        const char* text; // written as REG_SZ when set
        std::uint32_t days;
        std::string error;
    };
    const days_case cases[] = {
        { {}, nullptr, 400, "" },
        { 0, nullptr, 0, "" },
        { 1, nullptr, 1, "" },
        { 31, nullptr, 31, "" },
        { 100000, nullptr, 100000, "" },
        { 100001, nullptr, 0, "The registry value \"HistoryDays\" is 100001" + rule },
        { 0xFFFFFFFF, nullptr, 0, "The registry value \"HistoryDays\" is 4294967295" + rule },
        { {}, "30", 0, "The registry value \"HistoryDays\" is no REG_DWORD" + rule },
    };
    for (auto const& c : cases) {
        if (key.has_value("HistoryDays"))
            key.delete_value("HistoryDays");
        if (c.dword)
            key.write_dword("HistoryDays", *c.dword);
        if (c.text)
            key.write_string("HistoryDays", c.text);
        auto setting = read_history_days();
        EXPECT_EQ(setting.days, c.days) << c.error;
        EXPECT_EQ(setting.error, c.error);
    }
}

} // namespace
