// The report as a typed model: a summary, then one section per section of the report type, each a
// table of typed cells with its charts. Cells stay numbers and instants until
// report/data_writer.cpp writes the XML (root/ReportData.xsd describes the layout).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "formats/log_line.h"

namespace logparser {

// How a column's cells are written and shown; the data names them "text", "integer", "percent",
// "time" and "bytes" (a count of bytes, which the pages show in KiB, MiB or GiB).
enum class column_type { text, integer, percent, time, bytes };

std::string_view column_type_name(column_type type) noexcept;

struct column_t {
    std::string_view name;
    column_type type;
};

// One cell: a text, a count, a share in percent (0 to 100) or an instant as the log wrote it.
// An empty cell (std::monostate) is written as no text, whatever its column's type (a first
// request when none was counted, the counts of the Countries section without a database).
using cell_t = std::variant<std::monostate, std::string, std::uint64_t, double, log_time>;

// True when the cell may stand in a column of that type.
bool cell_fits(const cell_t& cell, column_type type) noexcept;

struct chart_t {
    std::string file; // relative to the scratch folder: "<run folder>/<name>.png"
    std::string title;
    int width_px { 0 };
    int height_px { 0 };
};

struct section_t {
    std::string id;
    std::string title;
    std::span<const column_t> columns; // the section kind's own
    std::vector<std::vector<cell_t>> rows; // one cell per column
    std::vector<chart_t> charts;
    // A top list: what its rows are ("pages"), and how many there were before the list was cut
    // to its top rows. Empty for a section that is no top list.
    std::string_view items;
    std::uint64_t total_rows { 0 };

    // The index of the column of that name; throws std::logic_error when there is none.
    std::size_t column_index(std::string_view name) const;
};

struct summary_t {
    std::uint64_t requests { 0 };
    std::uint64_t visitors { 0 };
    std::uint64_t unique_hosts { 0 };
    std::uint64_t bytes { 0 };
    std::uint64_t failed_requests { 0 };
    std::uint64_t robot_requests { 0 }; // requests of robots (the rest are people's)
    std::uint64_t visits { 0 }; // people's visits
    double pages_per_visit { 0 }; // people's page requests per visit
    std::uint64_t malformed_lines { 0 };
    std::uint64_t recovered_lines { 0 }; // requests whose line was cut off inside its last field
    std::uint64_t log_files { 0 };
    cell_t first_request; // a log_time, or empty when no request was counted
    cell_t last_request;
};

struct report_data_t {
    std::string type; // the report type's Name
    std::string title; // the report type's Title
    std::string profile;
    std::string from; // ISO 8601 local time; empty for an open end
    std::string to;
    std::string generated;
    summary_t summary;
    // What a reader must know to read the figures right (a range that reaches back to months a
    // history keeps only as totals), shown above them.
    std::vector<std::string> notes;
    std::vector<section_t> sections;
};

} // namespace logparser
