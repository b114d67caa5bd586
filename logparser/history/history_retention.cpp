#include "history/history_retention.h"

#include <sqlite3.h>

#include <algorithm>
#include <climits>
#include <map>

#include "formats/civil_time.h"
#include "history/history_block.h"
#include "history/history_buckets.h"
#include "history/history_store.h"
#include "platform/registry_key.h"
#include "report/section_kinds.h"
#include "stats/aggregates_codec.h"
#include "stats/byte_coding.h"

namespace logparser {

namespace {

constexpr std::int64_t day_seconds = 86400;
// Lines between two calls of the caller's tick while the months removed are counted.
constexpr std::uint64_t tick_lines = 16384;

int month_key(std::int64_t local_seconds) noexcept
{
    std::int64_t days = local_seconds >= 0 ? local_seconds / day_seconds : (local_seconds + 1) / day_seconds - 1;
    civil_date date = civil_from_days(days);
    return date.year * 100 + date.month;
}

int next_month(int key) noexcept
{
    return key % 100 == 12 ? (key / 100 + 1) * 100 + 1 : key + 1;
}

std::int64_t month_start(int key) noexcept
{
    return days_from_civil(key / 100, key % 100, 1) * day_seconds;
}

// The months of `counts` as the Monthly history counts them, by YYYYMM.
std::map<int, month_totals> monthly_figures(const aggregates_t& counts)
{
    summary_t summary;
    agent_families families;
    report_inputs inputs { counts, summary, families };
    const section_kind* kind = find_section_kind("MonthlyHistory");
    std::map<int, month_totals> months;
    for (auto const& row : build_section(*kind, kind->title, inputs).rows) {
        auto const& month = std::get<std::string>(row[0]); // YYYY-MM
        month_totals totals;
        totals.month = std::stoi(month.substr(0, 4)) * 100 + std::stoi(month.substr(5, 2));
        totals.requests = std::get<std::uint64_t>(row[1]);
        totals.visitors = std::get<std::uint64_t>(row[2]);
        totals.visits = std::get<std::uint64_t>(row[3]);
        totals.bytes = std::get<std::uint64_t>(row[4]);
        months[totals.month] = totals;
    }
    return months;
}

// Hands the removed requests kept at the edge of the detail to `sink(line, recovered)`.
template <class Sink> void read_edge(history_store_t& store, Sink&& sink)
{
    sqlite3_stmt* query = store.statement("SELECT data FROM edge");
    int code;
    try {
        while ((code = sqlite3_step(query)) == SQLITE_ROW) {
            auto data = static_cast<const char*>(sqlite3_column_blob(query, 0));
            auto size = static_cast<std::size_t>(sqlite3_column_bytes(query, 0));
            read_history_block(std::string_view(data ? data : "", size), INT64_MIN, INT64_MAX, sink);
        }
    } catch (const damaged_bytes& damage) {
        sqlite3_reset(query);
        throw history_unusable("the history store " + store.path().string() + " is damaged: " + damage.what());
    }
    sqlite3_reset(query);
    if (code != SQLITE_DONE)
        store.fail_at(code, "reading its requests");
}

// Keeps `edge` as the removed requests at the cut, in place of those kept before.
void save_edge(history_store_t& store, history_block_writer& edge)
{
    auto run = [&](sqlite3_stmt* statement) {
        int code = sqlite3_step(statement);
        sqlite3_reset(statement);
        if (code != SQLITE_DONE)
            store.fail_at(code, "keeping the requests at the cut");
    };
    run(store.statement("DELETE FROM edge"));
    if (!edge.requests())
        return;
    std::string data = edge.finish();
    sqlite3_stmt* insert = store.statement("INSERT INTO edge(data) VALUES(?1)");
    sqlite3_bind_blob(insert, 1, data.data(), static_cast<int>(data.size()), SQLITE_STATIC);
    run(insert);
}

void save_month(history_store_t& store, const removed_month& month)
{
    sqlite3_stmt* insert = store.statement("INSERT INTO months(month, requests, visitors, visits, bytes,"
                                           " first_instant, last_instant) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    auto const& totals = month.totals;
    sqlite3_bind_int(insert, 1, totals.month);
    sqlite3_bind_int64(insert, 2, static_cast<sqlite3_int64>(totals.requests));
    sqlite3_bind_int64(insert, 3, static_cast<sqlite3_int64>(totals.visitors));
    sqlite3_bind_int64(insert, 4, static_cast<sqlite3_int64>(totals.visits));
    sqlite3_bind_int64(insert, 5, static_cast<sqlite3_int64>(totals.bytes));
    for (int column : { 6, 7 }) {
        auto const& instant = column == 6 ? month.first_instant : month.last_instant;
        if (instant)
            sqlite3_bind_int64(insert, column, *instant);
        else
            sqlite3_bind_null(insert, column);
    }
    int code = sqlite3_step(insert);
    sqlite3_reset(insert);
    if (code != SQLITE_DONE)
        store.fail_at(code, "keeping a month's totals");
}

} // namespace

history_days_setting read_history_days()
{
    history_days_setting setting;
    try {
        auto key = registry_key_t::open_if_exists(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer\\Parser");
        if (!key || !key->has_value("HistoryDays"))
            return setting;
        DWORD days = key->read_dword("HistoryDays");
        if (days <= most_history_days) {
            setting.days = days;
            return setting;
        }
        setting.error = "The registry value \"HistoryDays\" is " + std::to_string(days);
    } catch (const std::exception&) {
        setting.error = "The registry value \"HistoryDays\" is no REG_DWORD";
    }
    setting.error += "; it must be a number of days from 1 to " + std::to_string(most_history_days)
        + ", or 0 to keep every request. Nothing is removed from the history store.";
    setting.days = 0;
    return setting;
}

std::optional<std::int64_t> detail_kept_from(history_store_t& store)
{
    sqlite3_stmt* query = store.statement("SELECT max(month) FROM months");
    int code = sqlite3_step(query);
    std::optional<std::int64_t> from;
    if (code == SQLITE_ROW && sqlite3_column_type(query, 0) != SQLITE_NULL)
        from = month_start(next_month(sqlite3_column_int(query, 0)));
    sqlite3_reset(query);
    if (code != SQLITE_ROW)
        store.fail_at(code, "reading its months");
    return from;
}

std::vector<removed_month> removed_months(history_store_t& store)
{
    sqlite3_stmt* query = store.statement(
        "SELECT month, requests, visitors, visits, bytes, first_instant, last_instant FROM months ORDER BY month");
    std::vector<removed_month> months;
    int code;
    while ((code = sqlite3_step(query)) == SQLITE_ROW) {
        removed_month& month = months.emplace_back();
        month.totals.month = sqlite3_column_int(query, 0);
        month.totals.requests = static_cast<std::uint64_t>(sqlite3_column_int64(query, 1));
        month.totals.visitors = static_cast<std::uint64_t>(sqlite3_column_int64(query, 2));
        month.totals.visits = static_cast<std::uint64_t>(sqlite3_column_int64(query, 3));
        month.totals.bytes = static_cast<std::uint64_t>(sqlite3_column_int64(query, 4));
        if (sqlite3_column_type(query, 5) != SQLITE_NULL)
            month.first_instant = sqlite3_column_int64(query, 5);
        if (sqlite3_column_type(query, 6) != SQLITE_NULL)
            month.last_instant = sqlite3_column_int64(query, 6);
    }
    sqlite3_reset(query);
    if (code != SQLITE_DONE)
        store.fail_at(code, "reading its months");
    return months;
}

namespace {

// The day (UTC, days since 1970-01-01) of the latest request the store holds.
std::optional<std::int64_t> latest_request_day(history_store_t& store)
{
    std::optional<std::int64_t> instant = store.latest_request();
    if (!instant)
        return std::nullopt;
    return *instant >= 0 ? *instant / day_seconds : (*instant + 1) / day_seconds - 1;
}

} // namespace

void remove_old_requests(history_store_t& store, const retention_settings& retention, const count_settings& counting,
    const std::function<void()>& tick)
{
    if (retention.keep_days == 0)
        return;
    // Days are counted back from the latest request the store holds, or from today when that
    // lies ahead (a clock gone wrong must not remove anything): an archive of old logs keeps
    // its last days whole, as a live site does.
    std::int64_t latest = std::min(retention.today, latest_request_day(store).value_or(retention.today));
    // The first month kept whole: that of the day `keep_days` before the latest. Every month
    // before it ended more than `keep_days` days before.
    civil_date cut = civil_from_days(latest - retention.keep_days);
    const int first_kept = cut.year * 100 + cut.month;
    const std::int64_t kept_from = month_start(first_kept);
    const std::optional<std::int64_t> kept_before = detail_kept_from(store);
    if (kept_before && *kept_before >= kept_from)
        return;

    // A visit may run across the cut, and a month's requests lie up to a day on either side of
    // its instants (the zones logs write in). The requests within a visit gap and two days of the
    // cut are counted with the months removed, so that a visit begun before them is not taken for
    // a new one; those before the cut are kept aside (the `edge` block, counted by no report)
    // until the next month is removed.
    const std::int64_t margin = 2 * day_seconds + std::max<std::int64_t>(counting.visit_gap_seconds, 0);
    aggregates_t counts(counting);
    std::map<int, removed_month> months;
    history_block_writer edge;
    std::uint64_t lines = 0;
    auto count = [&](const log_line& line, bool) {
        counts.add(line);
        std::int64_t written = line.time.local_seconds;
        if (written < kept_from && (!kept_before || written >= *kept_before)) {
            auto& month = months[month_key(written)];
            std::int64_t instant = line.time.instant();
            month.first_instant = std::min(month.first_instant.value_or(instant), instant);
            month.last_instant = std::max(month.last_instant.value_or(instant), instant);
        }
        if (++lines % tick_lines == 0)
            tick();
    };
    auto keep_at_edge = [&](const log_line& line, bool recovered) {
        if (line.time.instant() >= kept_from - margin)
            edge.add(line, recovered);
    };
    read_edge(store, [&](const log_line& line, bool recovered) {
        count(line, recovered);
        keep_at_edge(line, recovered);
    });
    store.replay(INT64_MIN, kept_from + margin, count);
    if (months.empty() && !kept_before)
        return; // nothing read is that old yet

    // Every month from the first removed (or the first still kept) up to the cut gets its row,
    // those without requests too, so that the months table tells where the detail begins.
    std::map<int, month_totals> figures = monthly_figures(counts);
    int first = kept_before ? month_key(*kept_before) : months.begin()->first;
    for (int key = first; key < first_kept; key = next_month(key)) {
        removed_month& month = months[key];
        month.totals = figures.count(key) ? figures[key] : month_totals {};
        month.totals.month = key;
        save_month(store, month);
    }

    std::optional<std::int64_t> last_removed;
    store.remove_requests(kept_from, [&](const log_line& line, bool recovered) {
        keep_at_edge(line, recovered);
        last_removed = std::max(last_removed.value_or(INT64_MIN), line.time.instant());
    });
    save_edge(store, edge);
    // The day buckets that held removed requests count what is left in them.
    if (last_removed)
        for (auto const& bucket : store.buckets_in(INT64_MIN, *last_removed)) {
            aggregates_t left = history_buckets_t::count_requests(store, bucket, counting);
            if (left.has_requests())
                store.save_bucket(bucket, aggregates_codec::encode(left));
            else
                store.remove_bucket(bucket.start);
        }
    tick();
}

} // namespace logparser
