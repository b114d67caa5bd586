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
    time.local_seconds = days * 86400 + hour * 3600 + minute * 60 + second;
    int offset = offset_hours * 60 + offset_minutes;
    time.offset_minutes = p[10] == '-' ? -offset : offset;
    return true;
}

// Finds the quote that closes a quoted field: the first quote followed by `follow` (any quote
// when `follow` is empty). Escaped quotes (\") are skipped.
const char* closing_quote(const char* p, const char* end, std::string_view follow) noexcept
{
    while (p < end) {
        auto q = static_cast<const char*>(std::memchr(p, '"', end - p));
        if (!q)
            return nullptr;
        bool escaped = q > p && q[-1] == '\\' && !(q - 1 > p && q[-2] == '\\');
        if (!escaped && static_cast<std::size_t>(end - q - 1) >= follow.size()
            && std::memcmp(q + 1, follow.data(), follow.size()) == 0)
            return q;
        p = q + 1;
    }
    return nullptr;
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

bool ncsa_parser_t::parse(std::string_view text, log_line& line) noexcept
{
    const char* p = text.data();
    const char* end = p + text.size();
    if (end > p && end[-1] == '\r')
        --end;

    auto space = static_cast<const char*>(std::memchr(p, ' ', end - p));
    if (!space || space == p)
        return false;
    line.host = std::string_view(p, space - p);

    auto open = static_cast<const char*>(std::memchr(space, '[', end - space));
    if (!open || end - open < static_cast<std::ptrdiff_t>(stamp_length + 2) || open[stamp_length + 1] != ']')
        return false;
    if (!parse_time(open + 1, line.time))
        return false;

    p = open + stamp_length + 2;
    if (end - p < 2 || p[0] != ' ' || p[1] != '"')
        return false;
    p += 2;
    // The request ends at the quote that ` ddd ` or ` ddd` at the line's end follows.
    const char* close = p;
    for (;;) {
        close = static_cast<const char*>(std::memchr(close, '"', end - close));
        if (!close || end - close < 5)
            return false;
        if (close[1] == ' ' && digit(close[2]) && digit(close[3]) && digit(close[4])
            && (end - close == 5 || close[5] == ' '))
            break;
        ++close;
    }
    line.path = request_path(std::string_view(p, close - p));
    line.status = (close[2] - '0') * 100 + (close[3] - '0') * 10 + (close[4] - '0');

    p = close + 5;
    line.bytes = 0;
    line.referrer = {};
    line.agent = {};
    if (p < end) {
        ++p; // the space after the status
        if (p < end && *p == '-')
            ++p;
        else {
            const char* digits = p;
            std::uint64_t bytes = 0;
            while (p < end && digit(*p))
                bytes = bytes * 10 + static_cast<std::uint64_t>(*p++ - '0');
            if (p == digits)
                return false;
            line.bytes = bytes;
        }
        if (p < end && *p != ' ')
            return false;
    }

    if (end - p >= 3 && p[0] == ' ' && p[1] == '"') {
        const char* referrer = p + 2;
        const char* referrer_end = closing_quote(referrer, end, " \"");
        if (!referrer_end)
            return !combined;
        const char* agent = referrer_end + 3;
        const char* agent_end = closing_quote(agent, end, "");
        if (!agent_end)
            return !combined;
        line.referrer = dash_is_empty(std::string_view(referrer, referrer_end - referrer));
        line.agent = dash_is_empty(std::string_view(agent, agent_end - agent));
        return true;
    }
    return !combined;
}

} // namespace logparser
