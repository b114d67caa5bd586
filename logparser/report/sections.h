// What the section builders share: the merged counts they read, the agent families, the
// summary figures and the top lists.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <optional>

#include "geo/country_database.h"
#include "report/report_data.h"
#include "stats/aggregates.h"

namespace logparser {

// Hits and bytes of people per browser family and per operating system family, from the
// verdicts the workers took for each distinct agent.
struct agent_families {
    std::map<std::string, hits_bytes, std::less<>> systems;
    std::map<std::string, hits_bytes, std::less<>> browsers;
};
agent_families people_families(const aggregates_t& totals);

// Where the Countries section's countries come from: an opened country database, or the reason
// there is none.
struct country_source {
    std::optional<country_database_t> database;
    std::string missing; // why no database was opened, when none was
    // Addresses the database could not look up because it is damaged (counted as "Unknown").
    mutable std::uint64_t damaged_lookups { 0 };
};

// Everything a section is built from.
// The figures of a month the history keeps only as totals (its requests were removed after the
// days a history keeps them): the Monthly history's row of it.
struct month_totals {
    int month { 0 }; // YYYYMM as written in the log
    std::uint64_t requests { 0 };
    std::uint64_t visitors { 0 };
    std::uint64_t visits { 0 };
    std::uint64_t bytes { 0 };
};

struct report_inputs {
    const aggregates_t& totals;
    const summary_t& summary;
    const agent_families& families; // empty unless a wanted section needs agents
    int top_count { 20 }; // rows of each top list
    const country_source* countries { nullptr }; // set when a wanted section needs countries
    std::span<const month_totals> earlier_months {}; // months counted before, none of them in `totals`
};

// A visitor is one distinct (client address, date, user agent) of a person: the days' visitors
// add up.
std::uint64_t visitor_count(const aggregates_t& totals);

// The summary figures of the merged counts (the files read and malformed lines are the reading's).
void count_summary(const aggregates_t& totals, summary_t& summary);

// True for a path whose extension marks a static file (pictures, style sheets, scripts, fonts,
// downloads); its extension, lower case, goes to `extension`.
bool is_static_file(std::string_view path, std::string& extension);

// A candidate of a top list: its key is a view of the counters' own copy (a table's arena, or a
// map the caller keeps while choosing), so that only the winners' keys are ever copied.
struct ranked {
    std::string_view key;
    hits_bytes counts;
};

enum class rank_by { hits, bytes };

// Chooses the `count` candidates with the most hits (or bytes), ties in key order, as they are
// offered one by one: it holds only the best so far, so a list of a million keys costs no copy of
// them all.
class top_list_t {
public:
    top_list_t(int count, rank_by by = rank_by::hits);

    void offer(std::string_view key, hits_bytes counts);
    // Whether offer() would keep the candidate now: a caller whose key is written only for the
    // offer copies it only then.
    bool would_keep(std::string_view key, hits_bytes counts) const noexcept;
    // Every candidate of a table, with its hits and bytes (of all requests).
    template <class Table> void offer_all(const Table& table)
    {
        table.for_each([&](std::string_view key, const auto& value) { offer(key, { value.hits, value.bytes }); });
    }
    // How many candidates were offered.
    std::size_t offered() const noexcept { return count_offered; }
    // The chosen, best first.
    std::vector<ranked> best() &&;

private:
    bool better(const ranked& a, const ranked& b) const noexcept;

    std::size_t keep;
    rank_by by;
    std::vector<ranked> chosen; // a heap whose front is the worst of the chosen
    std::size_t count_offered { 0 };
};

// The `count` entries with the most hits (or bytes), ties in key order.
std::vector<ranked> top(const std::vector<ranked>& all, int count, rank_by by = rank_by::hits);

std::vector<ranked> entries(const std::map<std::string, hits_bytes, std::less<>>& map);

// `part` as a percentage of `whole` (0 when the whole is 0).
double share(std::uint64_t part, std::uint64_t whole) noexcept;

} // namespace logparser
