// How long a history keeps every request: requests are kept for a number of days before its
// latest request (the registry value "HistoryDays" of HKLM\Software\Brimvale Analyzer\Parser,
// 400 when unset, 0 for ever); after that, whole months at a time, a month keeps only its totals
// (the Monthly history's row of it) and its requests are removed. Whole months are removed, in
// the time the log wrote, so that no day's visitors and no month's figures are split; a visit
// that runs across the end of a month is counted with the month it began in, as a report from
// every log would count it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "report/sections.h"
#include "stats/aggregates.h"

namespace logparser {

class history_store_t;

constexpr std::uint32_t default_history_days = 400;
constexpr std::uint32_t most_history_days = 100000; // about 270 years

struct retention_settings {
    std::uint32_t keep_days { 0 }; // 0: every request is kept for ever
    std::int64_t today { 0 }; // the run's date on this machine's clock, days since 1970-01-01
};

// The registry's "HistoryDays". A value that is no REG_DWORD, or more than most_history_days
// (a negative number written as a REG_DWORD is one), is refused: `error` says so, and `days` is
// 0, so that a mistyped setting never removes anything.
struct history_days_setting {
    std::uint32_t days { default_history_days };
    std::string error;
};
history_days_setting read_history_days();

// A month whose requests are gone: its totals, and when its first and last request happened
// (UTC seconds; none for a month without requests between two with).
struct removed_month {
    month_totals totals;
    std::optional<std::int64_t> first_instant;
    std::optional<std::int64_t> last_instant;
};

// Makes the store keep requests of no month that ended more than `keep_days` days before the
// day (UTC) of the latest request it holds, or before `today` when that is earlier: the totals of
// each such month are counted from its requests (with the same counters as a report) and kept,
// then its requests are removed. `tick` is called now and then while the requests are counted
// (it may throw to cancel; the caller's transaction then keeps nothing).
void remove_old_requests(history_store_t& store, const retention_settings& retention, const count_settings& counting,
    const std::function<void()>& tick);

// Local seconds (as the log writes time) from which on the store keeps every request; nothing
// when it keeps every request it ever read. Requests written before it that it still holds are
// kept only to tell visits across the cut, and are counted by no report.
std::optional<std::int64_t> detail_kept_from(history_store_t& store);

// Every month kept only as totals, oldest first.
std::vector<removed_month> removed_months(history_store_t& store);

} // namespace logparser
