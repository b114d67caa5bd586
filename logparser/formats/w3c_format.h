// The W3C extended log format: directive lines begin with "#", and the "#Fields:" directive
// names the columns of the lines after it, separated by spaces ("-" for an empty value):
//
//   #Fields: date time c-ip cs-method cs-uri-stem sc-status sc-bytes cs(Referer) cs(User-Agent)
//   2015-05-17 10:05:03 10.0.0.1 GET /index.html 200 7697 - Mozilla/5.0+(X11)
//
// Times are UTC, as the format prescribes. A line needs date, time and sc-status; the other
// columns are read when the Fields directive names them. "+" in the agent stands for a space.
#pragma once

#include <string>
#include <string_view>

#include "formats/log_line.h"

namespace logparser {

class w3c_parser_t {
public:
    // A line beginning with "#" is a directive: "#Fields:" changes the columns, others are
    // ignored. A request line must fit the columns of the last Fields directive; `line` holds its
    // fields when it is a request, else it is unspecified. Never answers recovered.
    line_fit parse(std::string_view text, log_line& line) noexcept;
    bool has_fields() const noexcept { return columns.date >= 0; }

private:
    void directive(std::string_view text) noexcept;

    struct column_map {
        int date { -1 }, time { -1 }, host { -1 }, stem { -1 }, status { -1 }, bytes { -1 }, referrer { -1 },
            agent { -1 }, site { -1 };
        int count { 0 };
    } columns;
    // Agents with "+" for spaces are rewritten into this buffer; the line's agent views it.
    std::string agent_text;
};

} // namespace logparser
