// Writes the report data XML. Texts from the logs may hold any bytes: invalid UTF-8 becomes
// U+FFFD and characters XML cannot carry become U+FFFD too, so the file is always well-formed.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/xml/document.h"
#include "report/report_data.h"

namespace logparser {

// "2015-05-17T10:05:03+00:00": a time as the log wrote it, with its offset.
std::string iso_time(const log_time& time);

// A cell as the data writes it: integers in decimal, percentages with one decimal, times by
// iso_time, an empty cell as no text.
std::string cell_text(const cell_t& cell);

// "2.45": a ratio with two decimals (pages per visit).
std::string decimal_text(double value);

// The whole document as UTF-8 text.
std::string report_xml(const report_data_t& data);

// Writes the document beside `path` and renames it over `path`, so a failed run leaves either
// the old file or none. Throws com_error E_FAIL naming the file and the reason; a document
// larger than `max_bytes` (by default the most the report program loads) is not written at all,
// since the report could never be made from it.
void write_report_data(const report_data_t& data, const std::filesystem::path& path,
    std::size_t max_bytes = xml::document_t::max_file_bytes);

// Appends `text` to `out` as XML character data (or attribute text), made valid.
void append_xml_text(std::string& out, std::string_view text);

} // namespace logparser
