/*
 * Works out report periods and parses fixed instants. period_bounds reads the calendar fields of
 * now in local time and asks mktime for the local midnights that open and close the period; each
 * end is one millisecond before the next midnight. parse_iso_instant walks the text with a cursor
 * through read_number and expect, each of which throws through refuse_instant. It then builds UTC
 * milliseconds with std::chrono and subtracts the offset. intersect combines two such bounds.
 */
#include "options/report_period.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "platform/com_error.h"

namespace logparser {

namespace {

// Indexed by the enumerator's value, so the order must match report_period's declaration; the
// empty name stands for none.
constexpr const char* period_names[] = { "", "yesterday", "previous-week", "previous-month" };

// Local midnight of a calendar day given as fields that mktime normalises (day 0 is the last
// day of the month before), in milliseconds since 1970.
std::int64_t local_midnight_ms(int year, int month, int day)
{
    std::tm fields {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_isdst = -1; // the zone decides whether daylight saving time holds that day
    // mktime normalises out-of-range fields, e.g. month 0 becomes December of the year before; the
    // seconds it returns are scaled to milliseconds.
    return static_cast<std::int64_t>(std::mktime(&fields)) * 1000;
}

[[noreturn]] void refuse_instant(std::string_view text)
{
    throw com_error(
        E_INVALIDARG, "not a date-time with an offset (such as 2024-06-01T00:00:00+02:00): " + std::string(text));
}

// Reads exactly `digits` decimal digits at `at`.
int read_number(std::string_view text, std::size_t& at, std::size_t digits)
{
    // Checks that `digits` characters remain, so from_chars is given exactly that span.
    if (at + digits > text.size())
        refuse_instant(text);
    int value = 0;
    const char* first = text.data() + at;
    auto [end, error] = std::from_chars(first, first + digits, value);
    // A short parse such as "2a" stops before the span's end and is refused.
    if (error != std::errc() || end != first + digits)
        refuse_instant(text);
    at += digits;
    return value;
}

void expect(std::string_view text, std::size_t& at, char wanted)
{
    if (at >= text.size() || text[at] != wanted)
        refuse_instant(text);
    ++at;
}

} // namespace

const char* period_name(report_period period)
{
    return period_names[static_cast<int>(period)];
}

report_period parse_period_name(std::string_view name)
{
    // The empty name is checked too, so "" returns none.
    for (int i = 0; i < 4; ++i)
        if (name == period_names[i])
            return static_cast<report_period>(i);
    throw com_error(
        E_INVALIDARG, "unknown period: " + std::string(name) + " (yesterday, previous-week or previous-month)");
}

instant_bounds period_bounds(report_period period, std::time_t now)
{
    std::tm today {};
    // Only the local year, month, day and weekday of now are used afterwards.
    localtime_r(&now, &today);
    const int year = today.tm_year + 1900;
    const int month = today.tm_mon + 1;
    int first_day = 0, next_first_day = 0;
    switch (period) {
    case report_period::none:
        return {};
    case report_period::yesterday:
        // tm_mday - 1 may be 0, which mktime reads as the last day of the month before; on 1 March
        // this gives the last day of February.
        first_day = today.tm_mday - 1;
        next_first_day = today.tm_mday;
        break;
    case report_period::previous_week:
        // tm_wday counts from Sunday: the current week began tm_wday days ago.
        next_first_day = today.tm_mday - today.tm_wday;
        // Example: on Wednesday the 17th, tm_wday is 3, so the current week began on Sunday the
        // 14th. The previous week then runs from Sunday the 7th to the end of Saturday the 13th. A
        // negative day rolls back into the month before.
        first_day = next_first_day - 7;
        break;
    case report_period::previous_month:
        // In January, month - 1 is 0, which mktime takes as December of the year before.
        return { local_midnight_ms(year, month - 1, 1), local_midnight_ms(year, month, 1) - 1 };
    }
    // Ending one millisecond before the next midnight keeps days of 23 or 25 hours at their true
    // length.
    return { local_midnight_ms(year, month, first_day), local_midnight_ms(year, month, next_first_day) - 1 };
}

std::int64_t parse_iso_instant(std::string_view text)
{
    std::size_t at = 0;
    // The fixed part is YYYY-MM-DDTHH:MM; seconds, and after them a fraction, follow only when a
    // colon comes next.
    const int year = read_number(text, at, 4);
    expect(text, at, '-');
    const int month = read_number(text, at, 2);
    expect(text, at, '-');
    const int day = read_number(text, at, 2);
    expect(text, at, 'T');
    const int hour = read_number(text, at, 2);
    expect(text, at, ':');
    const int minute = read_number(text, at, 2);
    int second = 0, millisecond = 0;
    if (at < text.size() && text[at] == ':') {
        ++at;
        second = read_number(text, at, 2);
        if (at < text.size() && (text[at] == '.' || text[at] == ',')) {
            ++at;
            std::size_t digits = 0;
            // Any number of fraction digits is accepted, but only the first three count, and fewer
            // are padded: ".25" becomes 250 and ".12345" becomes 123.
            for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++digits)
                if (digits < 3)
                    millisecond = millisecond * 10 + (text[at] - '0');
            if (digits == 0)
                refuse_instant(text);
            for (; digits < 3; ++digits)
                millisecond *= 10;
        }
    }
    int offset_minutes = 0;
    if (at < text.size() && text[at] == 'Z') {
        ++at;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int sign = text[at++] == '-' ? -1 : 1;
        const int offset_hours = read_number(text, at, 2);
        // The colon inside the offset is optional, so +02:00 and +0200 both read as 120 minutes.
        if (at < text.size() && text[at] == ':')
            ++at;
        const int offset_rest = read_number(text, at, 2);
        if (offset_hours > 23 || offset_rest > 59)
            refuse_instant(text);
        offset_minutes = sign * (offset_hours * 60 + offset_rest);
    } else {
        refuse_instant(text); // without an offset the instant would depend on the reader's zone
    }
    // The range checks come after the offset, so leftover text is refused too; a leap second 60 is
    // refused as well.
    if (at != text.size() || hour > 23 || minute > 59 || second > 59)
        refuse_instant(text);
    using namespace std::chrono;
    const year_month_day date { std::chrono::year { year }, std::chrono::month { static_cast<unsigned>(month) },
        std::chrono::day { static_cast<unsigned>(day) } };
    // ok() refuses dates such as 2023-02-29 or a month of 13.
    if (!date.ok())
        refuse_instant(text);
    const auto local = sys_days(date) + hours(hour) + minutes(minute) + seconds(second) + milliseconds(millisecond);
    // sys_days treats the fields as UTC, so subtracting the offset gives the instant; e.g.
    // 00:00+02:00 becomes 22:00 UTC of the day before.
    return duration_cast<milliseconds>((local - minutes(offset_minutes)).time_since_epoch()).count();
}

instant_bounds intersect(const instant_bounds& a, const instant_bounds& b)
{
    instant_bounds both = a;
    if (b.start_ms)
        both.start_ms = a.start_ms ? std::max(*a.start_ms, *b.start_ms) : *b.start_ms;
    if (b.end_ms)
        both.end_ms = a.end_ms ? std::min(*a.end_ms, *b.end_ms) : *b.end_ms;
    return both;
}

} // namespace logparser
