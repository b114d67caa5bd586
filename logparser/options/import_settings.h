// What the parser reads and how: the log file patterns, the log format and the length of the
// top lists. It comes from the profile's import options, or from the registry when the profile
// has none.
#pragma once

#include <string>
#include <vector>

#include "formats/log_format.h"
#include "options/report_period.h"
#include "platform/xml/element.h"

namespace logparser {

// Throws com_error E_INVALIDARG "unknown log format: <name>" for another name.
log_format parse_format_name(std::string_view name);

// The longest top list a report may ask for. Each row holds a key from the logs (a URL may be
// kilobytes long), and the report program reads report data of at most 128 MiB: a list of
// millions of rows only costs minutes and memory to end in data nobody can show.
constexpr int max_top_count = 10000;

struct import_settings {
    // Paths or glob patterns; relative ones resolve against the profile's work directory.
    std::vector<std::string> log_files;
    log_format format { log_format::auto_detect };
    int top_count { 20 }; // rows of each top list, 1 to max_top_count
    // Narrow the profile's time range: a complete period before today, and fixed bounds as the
    // element gave them (ISO 8601 with offset; empty for none), kept as text so that a save
    // writes them back as they were.
    report_period period { report_period::none };
    std::string from;
    std::string to;
    // The history store these logs are kept in (a file name, without "/"); empty for the store
    // named after the log patterns.
    std::string history;
};

// The stretch the settings narrow a report to at `now`: the period's and the fixed bounds'.
instant_bounds import_bounds(const import_settings& settings, std::time_t now);

// The "ImportOptions" element: attributes Format and TopCount (absent ones keep the defaults),
// Period, From and To (absent or empty ones narrow nothing), History (a name), one LogFile child
// with a Path attribute per pattern. Throws com_error E_INVALIDARG with a description for an
// unknown format or period, a top count that is not a positive number or is above
// max_top_count, a From or To that is not a date-time with an offset, a From after the To, a
// History name that is no file name, or a LogFile without a path.
import_settings read_import_settings(const xml::element_t& element);
void write_import_settings(xml::element_t& element, const import_settings& settings);

// HKLM\Software\Brimvale Analyzer\Parser: "LogFiles" (one path or pattern per line) and
// "LogFormat"; what is missing falls back to the standard Debian locations of the Apache and
// nginx access logs, read in "auto" format.
import_settings registry_import_settings();

} // namespace logparser
