// The NCSA common and combined formats, the defaults of Apache and nginx:
//
//   host ident user [17/May/2015:10:05:03 +0000] "GET /path HTTP/1.1" 200 7697 "referrer" "agent"
//
// The common format ends after the byte count. A line is cut at fixed places found with memchr;
// the date has a fixed shape and its day is cached, so a line costs no allocation. The request
// may hold any bytes: it ends at the first quote that is not escaped (\") and that a status code
// follows. A line cut off inside its last field, the agent, is a request taken as far as it goes.
#pragma once

#include <cstdint>
#include <string_view>

#include "formats/log_line.h"

namespace logparser {

class ncsa_parser_t {
public:
    // combined: the referrer and agent fields must be there; otherwise they are read when present.
    explicit ncsa_parser_t(bool combined) noexcept
        : combined(combined)
    {
    }

    // What the line is; `line` holds its fields when it is a request, else it is unspecified.
    // Never answers not_a_request: the format has no directives.
    line_fit parse(std::string_view text, log_line& line) noexcept;

private:
    bool parse_time(const char* stamp, log_time& time) noexcept;

    bool combined;
    // The day of the last date seen: lines of a log share their date for thousands of lines.
    char cached_date[11] {};
    std::int64_t cached_days { 0 };
    bool has_cached_date { false };
};

} // namespace logparser
