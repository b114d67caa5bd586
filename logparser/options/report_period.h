// The stretch of time a profile's import options narrow its report to: a complete calendar period
// before today, in local time ("yesterday", "previous-week", "previous-month"), and fixed bounds
// given as ISO 8601 date-times with their offset. A schedule needs both: the time range of the
// profile knows only periods that end now.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace logparser {

enum class report_period { none, yesterday, previous_week, previous_month };

// "", "yesterday", "previous-week", "previous-month".
const char* period_name(report_period period);
// The period of a name above; an empty name is none. Throws com_error E_INVALIDARG "unknown
// period: NAME (yesterday, previous-week or previous-month)" for another name.
report_period parse_period_name(std::string_view name);

// Milliseconds since 1970 UTC; both ends belong to the stretch, an absent end is open.
struct instant_bounds {
    std::optional<std::int64_t> start_ms;
    std::optional<std::int64_t> end_ms;
};

// The complete period before the day of `now`, in the local time zone: yesterday from 00:00:00
// to 23:59:59.999; the previous week from Sunday 00:00:00 (weeks start on Sunday, as the profile's
// time range counts them) to the following Saturday's end; the previous month from its first day
// to its last day's end. Days are calendar days, whatever length a change of daylight saving time
// gives them. `none` gives open bounds.
instant_bounds period_bounds(report_period period, std::time_t now);

// "2024-06-01T00:00:00+02:00", "2024-06-01T00:00Z", "2024-06-01T00:00:00.250-0500": an ISO 8601
// date-time with seconds and a fraction optional and its offset required, as milliseconds since
// 1970 UTC. Throws com_error E_INVALIDARG "not a date-time with an offset (such as
// 2024-06-01T00:00:00+02:00): TEXT" for anything else, an impossible date included.
std::int64_t parse_iso_instant(std::string_view text);

// Both bounds together: the later start and the earlier end.
instant_bounds intersect(const instant_bounds& a, const instant_bounds& b);

} // namespace logparser
