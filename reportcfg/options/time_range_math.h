// The start and end a time range kind gives at a moment of the local clock. Kept apart from the
// class so the calendar rules can be checked against any clock reading.
#pragma once

#include <array>
#include <string_view>

#include "platform/oleauto.h"

namespace reportcfg {

struct time_bounds {
    DATE start { 0.0 };
    DATE end { 0.0 };
};

// `now` is a local wall-clock reading to the millisecond. Kinds outside 1 to 9 (trCustom among
// them) give the zero date for both.
time_bounds calculate_bounds(LONG kind, const SYSTEMTIME& now);

// The names the XML holds, indexed by kind.
inline constexpr std::array<std::u16string_view, 10> time_range_names {
    u"trCustom", u"trAll", u"trHourBefore", u"trDayBefore", u"trWeekBefore",
    u"trMonthBefore", u"trLastHour", u"trLastDay", u"trLastWeek", u"trLastMonth",
};

} // namespace reportcfg
