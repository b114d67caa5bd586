// Automation dates: days since 30 December 1899 00:00 local time, the fraction being the time of
// day. Before that day the whole part counts backwards while the fraction still counts forwards
// (-1.25 is 29 December 1899 06:00).
#include <chrono>
#include <cmath>
#include <ctime>

#include "win32/oleauto.h"

namespace {

using namespace std::chrono;

// Day zero of automation dates; subtracting it from a sys_days gives the signed day count of the
// whole part.
constexpr sys_days epoch = sys_days(year(1899) / December / 30);

} // namespace

// Rejects a null pointer, any year outside 100 to 9999, a calendar date that does not exist, and
// any clock field out of range. wDayOfWeek is never read, so a wrong weekday is accepted.
extern "C" INT SystemTimeToVariantTime(const SYSTEMTIME* time, DATE* date)
{
    if (!time || !date)
        return FALSE;
    year_month_day day { year(time->wYear), month(time->wMonth), std::chrono::day(time->wDay) };
    // day.ok() is what turns away dates such as 31 April or 29 February of a non-leap year, which
    // would otherwise roll into the next month.
    if (time->wYear < 100 || time->wYear > 9999 || !day.ok() || time->wHour > 23 || time->wMinute > 59
        || time->wSecond > 59 || time->wMilliseconds > 999)
        return FALSE;
    double days = static_cast<double>((sys_days(day) - epoch).count());
    // The time of day as a fraction of 86400000 ms: 18:00 gives 64800000 / 86400000 = 0.75. On 28
    // December 1899 (days = -2) the fraction is subtracted, giving -2.75.
    double fraction = (time->wHour * 3600000.0 + time->wMinute * 60000.0 + time->wSecond * 1000.0 + time->wMilliseconds)
        / 86400000.0;
    *date = days < 0 ? days - fraction : days + fraction;
    return TRUE;
}

extern "C" INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* time)
{
    // The negated comparison also rejects NaN. The upper bound is DATE_MAX + 1.0 so that times
    // during the last day still pass.
    if (!time || !(date >= DATE_MIN && date < DATE_MAX + 1.0))
        return FALSE;
    double whole = std::trunc(date);
    // Truncation goes toward zero and the fraction is taken as a magnitude, matching the encoding:
    // -2.75 gives whole -2 and fraction 0.75.
    double fraction = std::fabs(date - whole);
    auto milliseconds = static_cast<long long>(std::llround(fraction * 86400000.0));
    if (milliseconds >= 86400000) {
        milliseconds -= 86400000;
        whole += date < 0 ? -1 : 1;
    }
    sys_days days = epoch + std::chrono::days(static_cast<long long>(whole));
    year_month_day day(days);
    weekday week_day(days);
    time->wYear = static_cast<WORD>(static_cast<int>(day.year()));
    time->wMonth = static_cast<WORD>(static_cast<unsigned>(day.month()));
    time->wDay = static_cast<WORD>(static_cast<unsigned>(day.day()));
    time->wDayOfWeek = static_cast<WORD>(week_day.c_encoding());
    // Fields are cut out of one millisecond count: 0.75 gives 64800000 ms, which is hour 18,
    // minute 0.
    time->wHour = static_cast<WORD>(milliseconds / 3600000);
    time->wMinute = static_cast<WORD>(milliseconds / 60000 % 60);
    time->wSecond = static_cast<WORD>(milliseconds / 1000 % 60);
    time->wMilliseconds = static_cast<WORD>(milliseconds % 1000);
    return TRUE;
}

// Fills every field from the local clock, with the milliseconds taken from the system clock.
extern "C" void GetLocalTime(SYSTEMTIME* time)
{
    if (!time)
        return;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    std::tm local {};
    localtime_r(&seconds, &local);
    // The remainder is negative for a clock before 1970, so a negative value is moved back into
    // 0..999 when stored.
    auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    time->wYear = static_cast<WORD>(local.tm_year + 1900);
    time->wMonth = static_cast<WORD>(local.tm_mon + 1);
    time->wDay = static_cast<WORD>(local.tm_mday);
    time->wDayOfWeek = static_cast<WORD>(local.tm_wday);
    time->wHour = static_cast<WORD>(local.tm_hour);
    time->wMinute = static_cast<WORD>(local.tm_min);
    time->wSecond = static_cast<WORD>(local.tm_sec);
    time->wMilliseconds = static_cast<WORD>(millis < 0 ? millis + 1000 : millis);
}
