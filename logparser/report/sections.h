// The sections of a report, built from the merged counts: which sections exist, their tables,
// and the summary figures.
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "report/report_data.h"
#include "stats/agent_table.h"
#include "stats/aggregates.h"

namespace logparser {

struct section_kind {
    std::string_view id;
    std::string_view title; // the title of the Complete report type
};

// Every section the parser can build, in the order of the Complete report type.
std::span<const section_kind> known_sections();
bool is_known_section(std::string_view id);

// Hits and bytes per browser family and per operating system family, each distinct agent
// classified once.
struct agent_families {
    std::map<std::string, hits_bytes, std::less<>> systems;
    std::map<std::string, hits_bytes, std::less<>> browsers;
};
agent_families classify_agents(const aggregates_t& totals, const agent_table_t& table);

// A visitor is one distinct (client address, date, user agent): the days' visitors add up.
std::uint64_t visitor_count(const aggregates_t& totals);

// "2015-05-17T10:05:03+00:00".
std::string iso_time(const log_time& time);

// The section's table (no charts). `id` must be a known section.
section_t build_section(std::string_view id, std::string_view title, const aggregates_t& totals,
    const summary_t& summary, const agent_families& families, int top_count);

// True for a path whose extension marks a static file (pictures, style sheets, scripts, fonts,
// downloads); its extension, lower case, goes to `extension`.
bool is_static_file(std::string_view path, std::string& extension);

} // namespace logparser
