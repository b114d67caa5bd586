// What the section builders share: the merged counts they read, the agent families, the
// summary figures and the top lists.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "report/report_data.h"
#include "stats/agent_table.h"
#include "stats/aggregates.h"

namespace logparser {

// Hits and bytes per browser family and per operating system family, each distinct agent
// classified once.
struct agent_families {
    std::map<std::string, hits_bytes, std::less<>> systems;
    std::map<std::string, hits_bytes, std::less<>> browsers;
};
agent_families classify_agents(const aggregates_t& totals, const agent_table_t& table);

// Everything a section is built from.
struct report_inputs {
    const aggregates_t& totals;
    const summary_t& summary;
    const agent_families& families; // empty unless a wanted section needs agents
    int top_count { 20 }; // rows of each top list
};

// A visitor is one distinct (client address, date, user agent): the days' visitors add up.
std::uint64_t visitor_count(const aggregates_t& totals);

// The summary figures of the merged counts (the files read and malformed lines are the reading's).
void count_summary(const aggregates_t& totals, summary_t& summary);

// True for a path whose extension marks a static file (pictures, style sheets, scripts, fonts,
// downloads); its extension, lower case, goes to `extension`.
bool is_static_file(std::string_view path, std::string& extension);

struct ranked {
    std::string key;
    hits_bytes counts;
};

enum class rank_by { hits, bytes };

// The `count` entries with the most hits (or bytes), ties in key order.
std::vector<ranked> top(std::vector<ranked> all, int count, rank_by by = rank_by::hits);

std::vector<ranked> entries(const std::map<std::string, hits_bytes, std::less<>>& map);
std::vector<ranked> entries(const text_map<hits_bytes>& map);

// `part` as a percentage of `whole` (0 when the whole is 0).
double share(std::uint64_t part, std::uint64_t whole) noexcept;

} // namespace logparser
