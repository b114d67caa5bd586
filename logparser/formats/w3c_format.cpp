/*
 * Parses W3C extended log lines against the column layout of the last #Fields directive. parse
 * hands every "#" line to directive, which rebuilds the column map. It splits a request line at
 * single spaces, checks the value count against the map, and reads date, time and status plus
 * whichever optional columns the map names. The map and the agent buffer persist between calls, so
 * lines must come in file order, and a line's agent may view the parser's buffer until the next
 * parse.
 */
#include "formats/w3c_format.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "formats/civil_time.h"

namespace logparser {

namespace {

// Bounds the values per line so they fit a fixed array on the stack; a Fields directive naming
// more columns than this is rejected as a whole.
constexpr int max_columns = 64;

// Reads `count` decimal digits starting at `at`, false if the text ends first or any character is
// not a digit; digits("2015-05", 5, 2, m) gives 5.
bool digits(std::string_view text, std::size_t at, std::size_t count, int& value) noexcept
{
    value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

std::string_view dash_is_empty(std::string_view field) noexcept
{
    return field == "-" ? std::string_view() : field;
}

} // namespace

void w3c_parser_t::directive(std::string_view text) noexcept
{
    constexpr std::string_view fields = "#Fields:";
    // Any other directive returns here, leaving the columns of the last Fields directive in force.
    if (text.substr(0, fields.size()) != fields)
        return;
    column_map found;
    std::string_view rest = text.substr(fields.size());
    // A trailing carriage return and spaces are trimmed so they do not yield an extra, empty
    // column name.
    while (!rest.empty() && (rest.back() == '\r' || rest.back() == ' '))
        rest.remove_suffix(1);
    int index = 0;
    // Names are split on runs of spaces, and each name, known or not, takes the next index; a
    // repeated name keeps its later index. For "#Fields: date time c-ip sc-status", date is 0,
    // time 1, host 2, status 3 and count 4.
    while (!rest.empty()) {
        auto start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos)
            break;
        rest = rest.substr(start);
        auto stop = rest.find(' ');
        std::string_view name = rest.substr(0, stop);
        rest = stop == std::string_view::npos ? std::string_view() : rest.substr(stop);
        if (name == "date")
            found.date = index;
        else if (name == "time")
            found.time = index;
        else if (name == "c-ip")
            found.host = index;
        else if (name == "cs-uri-stem")
            found.stem = index;
        else if (name == "sc-status")
            found.status = index;
        else if (name == "sc-bytes")
            found.bytes = index;
        else if (name == "cs(Referer)" || name == "cs(Referrer)")
            found.referrer = index;
        else if (name == "cs(User-Agent)")
            found.agent = index;
        else if (name == "cs-host")
            found.site = index;
        ++index;
    }
    found.count = std::min(index, max_columns);
    // Without date, time and status no line can be read, so the map is cleared; has_fields turns
    // false and every request line is malformed until a usable Fields directive arrives.
    if (found.date < 0 || found.time < 0 || found.status < 0 || index > max_columns)
        found = column_map {};
    columns = found;
}

line_fit w3c_parser_t::parse(std::string_view text, log_line& line) noexcept
{
    if (!text.empty() && text[0] == '#') {
        directive(text);
        return line_fit::not_a_request;
    }
    // No usable Fields directive has been seen yet.
    if (columns.date < 0)
        return line_fit::malformed;
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    std::array<std::string_view, max_columns> values;
    int count = 0;
    std::size_t at = 0;
    // Values are split at every single space, so two spaces in a row make an empty value and
    // change the count.
    for (;;) {
        if (count == max_columns)
            return line_fit::malformed; // more values than any Fields directive can name
        auto stop = text.find(' ', at);
        values[count++] = text.substr(at, stop == std::string_view::npos ? std::string_view::npos : stop - at);
        if (stop == std::string_view::npos)
            break;
        at = stop + 1;
    }
    // The value count must match the directive exactly, which also keeps every index in the map
    // inside `values`.
    if (count != columns.count)
        return line_fit::malformed;

    std::string_view date = values[columns.date];
    std::string_view clock = values[columns.time];
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (date.size() != 10 || date[4] != '-' || date[7] != '-' || !digits(date, 0, 4, year) || !digits(date, 5, 2, month)
        || !digits(date, 8, 2, day) || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month))
        return line_fit::malformed;
    // Eight characters are the minimum; anything after hh:mm:ss, such as fractional seconds, is
    // ignored.
    if (clock.size() < 8 || clock[2] != ':' || clock[5] != ':' || !digits(clock, 0, 2, hour)
        || !digits(clock, 3, 2, minute) || !digits(clock, 6, 2, second) || hour > 23 || minute > 59 || second > 60)
        return line_fit::malformed;
    // A leap second counts as second 59, so that it stays on its day and in its hour.
    line.time.leap_second = second == 60;
    // 10:05:03 adds 36000 + 300 + 3 = 36303 seconds to the start of the day.
    line.time.local_seconds
        = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + (line.time.leap_second ? 59 : second);
    line.time.offset_minutes = 0;

    std::string_view status = values[columns.status];
    if (status.size() != 3 || !digits(status, 0, 3, line.status))
        return line_fit::malformed;
    line.bytes = 0;
    // A missing sc-bytes column or a "-" value leaves the count at zero.
    if (columns.bytes >= 0 && values[columns.bytes] != "-") {
        std::string_view bytes = values[columns.bytes];
        if (bytes.empty())
            return line_fit::malformed;
        for (char c : bytes) {
            auto digit = static_cast<std::uint64_t>(c - '0');
            if (c < '0' || c > '9' || line.bytes > (UINT64_MAX - digit) / 10)
                return line_fit::malformed; // not a count, or one that does not fit in 64 bits
            line.bytes = line.bytes * 10 + digit;
        }
    }
    line.host = columns.host >= 0 ? dash_is_empty(values[columns.host]) : std::string_view();
    // The stem is kept as written, so a "-" path is not emptied as host, referrer and site are.
    line.path = columns.stem >= 0 ? values[columns.stem] : std::string_view();
    line.referrer = columns.referrer >= 0 ? dash_is_empty(values[columns.referrer]) : std::string_view();
    line.site = columns.site >= 0 ? dash_is_empty(values[columns.site]) : std::string_view();
    line.agent = {};
    if (columns.agent >= 0) {
        std::string_view agent = dash_is_empty(values[columns.agent]);
        // Only an agent containing "+" is copied; its rewritten text lives in agent_text, so
        // line.agent stays valid only until a later parse rewrites that buffer.
        if (agent.find('+') == std::string_view::npos)
            line.agent = agent;
        else {
            agent_text.assign(agent);
            std::replace(agent_text.begin(), agent_text.end(), '+', ' ');
            line.agent = agent_text;
        }
    }
    return line_fit::request;
}

} // namespace logparser
