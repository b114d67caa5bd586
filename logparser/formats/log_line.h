// One request as a log line gives it. The texts are views into the line being parsed: a key
// that must outlive the line is copied into an arena by the aggregates.
#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>

namespace logparser {

// A time as the log wrote it: its calendar fields on the server's clock and its offset.
struct log_time {
    std::int64_t local_seconds { 0 }; // seconds since 1970-01-01 00:00 of the server's clock
    std::int32_t offset_minutes { 0 }; // east of UTC; +0200 is 120
    // Written as second 60 (a leap second): counted as second 59 of its minute, so that it stays
    // on the day and in the hour the log wrote.
    bool leap_second { false };

    std::int64_t instant() const noexcept { return local_seconds - offset_minutes * 60; }

    // The order of earliest and latest requests: by instant, and times of one instant written
    // with different offsets (or as a leap second) by what the log wrote, so that the order the
    // lines are counted in (workers, a history's replay) never changes which one is picked.
    bool before(const log_time& other) const noexcept
    {
        return std::tuple(instant(), offset_minutes, leap_second)
            < std::tuple(other.instant(), other.offset_minutes, other.leap_second);
    }
};

struct log_line {
    std::string_view host;
    std::string_view path; // the request target without its query string
    std::string_view referrer; // empty when the log has none or "-"
    std::string_view agent; // empty when the log has none or "-"
    std::string_view site; // the host the request asked for; empty unless the log names it
    int status { 0 };
    std::uint64_t bytes { 0 };
    log_time time;
};

// What a line of a log is to the report.
enum class line_fit {
    request, // a request, every field whole
    recovered, // a request whose line was cut off inside its last quoted field, taken as far as it goes
    not_a_request, // a directive or comment of the format
    malformed, // does not fit the format
};

// True for the lines that count as requests.
constexpr bool is_request(line_fit fit) noexcept
{
    return fit == line_fit::request || fit == line_fit::recovered;
}

} // namespace logparser
