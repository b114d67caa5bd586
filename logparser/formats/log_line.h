// One request as a log line gives it. The texts are views into the line being parsed: a key
// that must outlive the line is copied into an arena by the aggregates.
#pragma once

#include <cstdint>
#include <string_view>

namespace logparser {

// A time as the log wrote it: its calendar fields on the server's clock and its offset.
struct log_time {
    std::int64_t local_seconds { 0 }; // seconds since 1970-01-01 00:00 of the server's clock
    std::int32_t offset_minutes { 0 }; // east of UTC; +0200 is 120

    std::int64_t instant() const noexcept { return local_seconds - offset_minutes * 60; }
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

} // namespace logparser
