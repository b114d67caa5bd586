// Everything the report needs from the requests, counted: per day, per hour, per status code,
// per path, host, referrer and agent, and the people's visitors and visits. Each agent is told a
// person or a robot when a worker first meets it (the shared classifier, once per agent). One
// worker fills one aggregates object without locks; the workers' objects are merged once at the
// end.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string_view>

#include "agents/shared_classifier.h"
#include "formats/log_line.h"
#include "stats/hash_set64.h"
#include "stats/host_table.h"
#include "stats/string_arena.h"
#include "stats/text_table.h"
#include "visits/visit_counter.h"

namespace logparser {

struct hits_bytes {
    std::uint64_t hits { 0 };
    std::uint64_t bytes { 0 };
};

// A path's requests; those answered with 404 are counted again apart (most paths have none).
struct path_stats {
    std::uint64_t hits : 63 { 0 };
    std::uint64_t is_page : 1 { 0 }; // not a static file (told when the path is first met)
    std::uint64_t bytes { 0 };
};

struct day_stats {
    std::uint64_t hits { 0 };
    std::uint64_t bytes { 0 };
    std::uint64_t robot_hits { 0 };
    // Distinct (client address, date, user agent) of people, as hashes; and those of a day whose
    // every request the history store holds in one closed period, only counted (no request still
    // to come can be of that day).
    hash_set64_t visitors;
    std::uint64_t settled_visitors { 0 };

    std::uint64_t visitor_count() const noexcept { return settled_visitors + visitors.size(); }
};

struct agent_stats {
    std::uint64_t hits { 0 };
    std::uint64_t bytes { 0 };
    log_time last; // the latest request by instant
    const agent_class* verdict { nullptr }; // null when no classifier counted
};

// How the workers count: who classifies the agents (none: every agent is a person of the
// family "Other") and the longest pause inside a visit.
struct count_settings {
    shared_classifier_t* agents { nullptr };
    std::int64_t visit_gap_seconds { 30 * 60 };
};

template <class Value> using text_map = text_table_t<Value>;

// The copies an aggregates object keeps of a line's texts: each the same view for the same text
// as long as the object lives, so a caller that keeps the line elsewhere too (the history store's
// blocks) can know its texts by their copies' addresses instead of hashing them again. Empty for
// a text the object keeps no copy of (an empty referrer or site). Client addresses are kept as
// numbers, not as text: they have no copy here.
struct kept_texts {
    std::string_view path;
    std::string_view referrer;
    std::string_view agent;
    std::string_view site;
};

class aggregates_t {
public:
    explicit aggregates_t(count_settings settings = {});

    // Counts a line; `kept`, when given, is told the copies of its texts.
    void add(const log_line& line, kept_texts* kept = nullptr);
    // Adds another worker's counts; the other object is left empty.
    void merge(aggregates_t&& other);

    std::uint64_t requests { 0 };
    std::uint64_t bytes { 0 };
    std::uint64_t failed { 0 }; // status 400 and above
    std::uint64_t recovered { 0 }; // requests whose line was cut off inside its last field
    std::uint64_t robot_requests { 0 };
    std::uint64_t robot_bytes { 0 };
    std::map<int, day_stats> days; // by YYYYMMDD of the server's clock
    std::array<hits_bytes, 24> hours {};
    std::array<hits_bytes, 1000> statuses {}; // by status code, 000 to 999
    text_map<path_stats> paths;
    text_map<hits_bytes> not_found; // the paths' requests answered with 404, by path
    host_table_t hosts; // client addresses
    text_map<hits_bytes> referrers;
    text_map<agent_stats> agents;
    text_map<hits_bytes> sites; // hosts the requests asked for, when the log names them
    visit_counter_t visits; // of people only
    // The earliest and latest request by instant, as the log wrote their times.
    bool has_requests() const noexcept { return requests > 0; }
    log_time first;
    log_time last;

    const count_settings& settings() const noexcept { return counting; }

private:
    // Writes and reads the counts as bytes for the history store.
    friend class aggregates_codec;

    count_settings counting;
    string_arena_t arena;
    // The day of the last line: most lines fall on the day before them.
    std::int64_t cached_day { INT64_MIN };
    day_stats* cached_day_stats { nullptr };
    int cached_date_key { 0 };
};

} // namespace logparser
