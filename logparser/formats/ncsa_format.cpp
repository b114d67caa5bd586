#include "formats/ncsa_format.h"

#include <cstring>

#include "formats/civil_time.h"

namespace logparser {

namespace {

constexpr std::size_t stamp_length = 26; // "17/May/2015:10:05:03 +0000"

bool digit(char c) noexcept
{
    return c >= '0' && c <= '9';
}

bool two_digits(const char* p, int& value) noexcept
{
    if (!digit(p[0]) || !digit(p[1]))
        return false;
    value = (p[0] - '0') * 10 + (p[1] - '0');
    return true;
}

int month_number(const char* p) noexcept
{
    static constexpr char names[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    for (int i = 0; i < 12; ++i)
        if (std::memcmp(names + i * 3, p, 3) == 0)
            return i + 1;
    return 0;
}

bool parse_day(const char* p, std::int64_t& days) noexcept
{
    int day = 0;
    int century = 0;
    int year_low = 0;
    if (!two_digits(p, day) || p[2] != '/' || p[6] != '/' || !two_digits(p + 7, century)
        || !two_digits(p + 9, year_low))
        return false;
    int month = month_number(p + 3);
    int year = century * 100 + year_low;
    if (month == 0 || day < 1 || day > days_in_month(year, month))
        return false;
    days = days_from_civil(year, month, day);
    return true;
}

// The rest of the stamp after the date: ":10:05:03 +0000".
bool parse_clock(const char* p, std::int64_t days, log_time& time) noexcept
{
    int hour = 0, minute = 0, second = 0, offset_hours = 0, offset_minutes = 0;
    if (p[0] != ':' || !two_digits(p + 1, hour) || p[3] != ':' || !two_digits(p + 4, minute) || p[6] != ':'
        || !two_digits(p + 7, second) || p[9] != ' ' || (p[10] != '+' && p[10] != '-')
        || !two_digits(p + 11, offset_hours) || !two_digits(p + 13, offset_minutes))
        return false;
    if (hour > 23 || minute > 59 || second > 60 || offset_hours > 23 || offset_minutes > 59)
        return false;
    time.leap_second = second == 60;
    time.local_seconds = days * 86400 + hour * 3600 + minute * 60 + (time.leap_second ? 59 : second);
    int offset = offset_hours * 60 + offset_minutes;
    time.offset_minutes = p[10] == '-' ? -offset : offset;
    return true;
}

// A quote is escaped (\") when an odd number of backslashes stands before it: "\\" is an
// escaped backslash, as Apache writes them.
bool is_escaped(const char* quote, const char* begin) noexcept
{
    const char* p = quote;
    while (p > begin && p[-1] == '\\')
        --p;
    return (quote - p) % 2 == 1;
}

// Finds the quote that closes a quoted field: the first quote that is not escaped and is
// followed by `follow` (any such quote when `follow` is empty).
const char* closing_quote(const char* p, const char* end, std::string_view follow) noexcept
{
    const char* begin = p;
    while (p < end) {
        auto q = static_cast<const char*>(std::memchr(p, '"', static_cast<std::size_t>(end - p)));
        if (!q)
            return nullptr;
        if (!is_escaped(q, begin) && static_cast<std::size_t>(end - q - 1) >= follow.size()
            && std::memcmp(q + 1, follow.data(), follow.size()) == 0)
            return q;
        p = q + 1;
    }
    return nullptr;
}

// Reads the decimal digits at `p` into `value`; false when there are none or they do not fit in
// 64 bits.
bool read_count(const char*& p, const char* end, std::uint64_t& value) noexcept
{
    const char* digits = p;
    value = 0;
    for (; p < end && digit(*p); ++p) {
        auto d = static_cast<std::uint64_t>(*p - '0');
        if (value > (UINT64_MAX - d) / 10)
            return false;
        value = value * 10 + d;
    }
    return p != digits;
}

std::string_view dash_is_empty(std::string_view field) noexcept
{
    return field == "-" ? std::string_view() : field;
}

// The request target of "GET /path?query HTTP/1.1", without its query. A request that is not of
// that shape (scanners send raw bytes) is kept whole as its own target.
std::string_view request_path(std::string_view request) noexcept
{
    auto first = request.find(' ');
    if (first == std::string_view::npos)
        return request;
    std::string_view target = request.substr(first + 1);
    auto last = target.rfind(' ');
    if (last != std::string_view::npos)
        target = target.substr(0, last);
    auto query = target.find('?');
    return query == std::string_view::npos ? target : target.substr(0, query);
}

} // namespace

bool ncsa_parser_t::parse_time(const char* stamp, log_time& time) noexcept
{
    if (!has_cached_date || std::memcmp(stamp, cached_date, sizeof cached_date) != 0) {
        if (!parse_day(stamp, cached_days))
            return false;
        std::memcpy(cached_date, stamp, sizeof cached_date);
        has_cached_date = true;
    }
    return parse_clock(stamp + 11, cached_days, time);
}

line_fit ncsa_parser_t::parse(std::string_view text, log_line& line) noexcept
{
    const char* p = text.data();
    const char* end = p + text.size();
    if (end > p && end[-1] == '\r')
        --end;

    auto space = static_cast<const char*>(std::memchr(p, ' ', static_cast<std::size_t>(end - p)));
    if (!space || space == p)
        return line_fit::malformed;
    line.host = std::string_view(p, static_cast<std::size_t>(space - p));

    auto open = static_cast<const char*>(std::memchr(space, '[', static_cast<std::size_t>(end - space)));
    if (!open || end - open < static_cast<std::ptrdiff_t>(stamp_length + 2) || open[stamp_length + 1] != ']')
        return line_fit::malformed;
    if (!parse_time(open + 1, line.time))
        return line_fit::malformed;

    p = open + stamp_length + 2;
    if (end - p < 2 || p[0] != ' ' || p[1] != '"')
        return line_fit::malformed;
    p += 2;
    // The request ends at the first quote that is not escaped and that ` ddd ` (or ` ddd` at the
    // line's end) follows.
    const char* request = p;
    const char* close = p;
    for (;;) {
        close = static_cast<const char*>(std::memchr(close, '"', static_cast<std::size_t>(end - close)));
        if (!close || end - close < 5)
            return line_fit::malformed;
        if (close[1] == ' ' && digit(close[2]) && digit(close[3]) && digit(close[4])
            && (end - close == 5 || close[5] == ' ') && !is_escaped(close, request))
            break;
        ++close;
    }
    line.path = request_path(std::string_view(request, static_cast<std::size_t>(close - request)));
    line.status = (close[2] - '0') * 100 + (close[3] - '0') * 10 + (close[4] - '0');

    p = close + 5;
    line.bytes = 0;
    line.referrer = {};
    line.agent = {};
    if (p < end) {
        ++p; // the space after the status
        if (p < end && *p == '-')
            ++p;
        else if (!read_count(p, end, line.bytes))
            return line_fit::malformed;
        if (p < end && *p != ' ')
            return line_fit::malformed;
    }

    line_fit missing = combined ? line_fit::malformed : line_fit::request;
    if (end - p < 3 || p[0] != ' ' || p[1] != '"')
        return missing;
    const char* referrer = p + 2;
    const char* referrer_end = closing_quote(referrer, end, " \"");
    if (!referrer_end)
        return missing;
    line.referrer = dash_is_empty(std::string_view(referrer, static_cast<std::size_t>(referrer_end - referrer)));
    const char* agent = referrer_end + 3;
    const char* agent_end = closing_quote(agent, end, "");
    if (!agent_end) {
        // Cut off inside the agent, the last field: the request is whole, the agent as far as it goes.
        line.agent = dash_is_empty(std::string_view(agent, static_cast<std::size_t>(end - agent)));
        return line_fit::recovered;
    }
    line.agent = dash_is_empty(std::string_view(agent, static_cast<std::size_t>(agent_end - agent)));
    return line_fit::request;
}

} // namespace logparser
