#include "options/time_range_math.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "reportcfg/itimerange.h"

namespace reportcfg {

namespace {

using namespace std::chrono;

// A date from calendar fields, or the invalid date when they form none.
DATE make_date(int y, unsigned m, unsigned d, unsigned h = 0, unsigned min = 0, unsigned s = 0, unsigned ms = 0)
{
    SYSTEMTIME time { static_cast<WORD>(y), static_cast<WORD>(m), 0, static_cast<WORD>(d), static_cast<WORD>(h),
                      static_cast<WORD>(min), static_cast<WORD>(s), static_cast<WORD>(ms) };
    DATE date = DATE_INVALID;
    return SystemTimeToVariantTime(&time, &date) ? date : DATE_INVALID;
}

// Moving back by days works on the date value; what falls outside the ordinary range is invalid.
DATE days_before(DATE now, double days)
{
    // Whole days and the time of day move separately, since before 1899-12-30 the fraction
    // counts forwards while the whole part counts backwards.
    SYSTEMTIME time {};
    if (!VariantTimeToSystemTime(now, &time))
        return DATE_INVALID;
    sys_days day = sys_days(year_month_day { year(time.wYear), month(time.wMonth), std::chrono::day(time.wDay) });
    double fraction_ms = time.wHour * 3600000.0 + time.wMinute * 60000.0 + time.wSecond * 1000.0 + time.wMilliseconds;
    double moved_ms = fraction_ms - days * 86400000.0;
    auto whole_days = static_cast<long long>(std::floor(moved_ms / 86400000.0));
    moved_ms -= whole_days * 86400000.0;
    year_month_day target(day + std::chrono::days(whole_days));
    auto total = static_cast<long long>(moved_ms);
    return make_date(static_cast<int>(target.year()), static_cast<unsigned>(target.month()),
                     static_cast<unsigned>(target.day()), static_cast<unsigned>(total / 3600000),
                     static_cast<unsigned>(total / 60000 % 60), static_cast<unsigned>(total / 1000 % 60),
                     static_cast<unsigned>(total % 1000));
}

// One calendar month back, the day clamped to the last day of that month.
DATE month_before(const SYSTEMTIME& now)
{
    int y = now.wYear;
    int m = now.wMonth - 1;
    if (m == 0) {
        m = 12;
        --y;
    }
    auto last = static_cast<unsigned>(year_month_day_last(year(y), month_day_last(month(static_cast<unsigned>(m)))).day());
    unsigned d = std::min<unsigned>(now.wDay, last);
    return make_date(y, static_cast<unsigned>(m), d, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
}

} // namespace

time_bounds calculate_bounds(LONG kind, const SYSTEMTIME& now)
{
    DATE current = make_date(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
    switch (kind) {
    case trAll: return { DATE_NEG_INFINITY, DATE_POS_INFINITY };
    case trHourBefore: return { days_before(current, 1.0 / 24.0), current };
    case trDayBefore: return { days_before(current, 1.0), current };
    case trWeekBefore: return { days_before(current, 7.0), current };
    case trMonthBefore: return { month_before(now), current };
    case trLastHour: return { make_date(now.wYear, now.wMonth, now.wDay, now.wHour), current };
    case trLastDay: return { make_date(now.wYear, now.wMonth, now.wDay), current };
    case trLastWeek: {
        // The week starts on Sunday.
        sys_days today = sys_days(year_month_day { year(now.wYear), month(now.wMonth), day(now.wDay) });
        year_month_day sunday(today - days(weekday(today).c_encoding()));
        return { make_date(static_cast<int>(sunday.year()), static_cast<unsigned>(sunday.month()),
                           static_cast<unsigned>(sunday.day())),
                 current };
    }
    case trLastMonth: return { make_date(now.wYear, now.wMonth, 1), current };
    default: return {};
    }
}

} // namespace reportcfg
