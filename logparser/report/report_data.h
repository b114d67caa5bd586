// The report data as the stylesheets read it: a summary, then one section per section of the
// report type, each a table with its charts. report/data_writer.cpp writes it as XML
// (root/ReportData.xsd describes the layout).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace logparser {

struct column_t {
    std::string name;
    std::string type; // "text", "integer" or "percent"
};

struct chart_t {
    std::string file; // relative to the scratch folder: "<run folder>/<name>.png"
    std::string title;
    int width_px { 0 };
    int height_px { 0 };
};

struct section_t {
    std::string id;
    std::string title;
    std::vector<column_t> columns;
    std::vector<std::vector<std::string>> rows; // one cell per column, as written
    std::vector<chart_t> charts;
};

struct summary_t {
    std::uint64_t requests { 0 };
    std::uint64_t visitors { 0 };
    std::uint64_t unique_hosts { 0 };
    std::uint64_t bytes { 0 };
    std::uint64_t failed_requests { 0 };
    std::uint64_t malformed_lines { 0 };
    std::uint64_t log_files { 0 };
    std::string first_request; // ISO 8601 with offset, as the log wrote it; empty when none
    std::string last_request;
};

struct report_data_t {
    std::string type; // the report type's Name
    std::string title; // the report type's Title
    std::string profile;
    std::string from; // ISO 8601 local time; empty for an open end
    std::string to;
    std::string generated;
    summary_t summary;
    std::vector<section_t> sections;
};

} // namespace logparser
