// The counts of an aggregates object as compact bytes, and back: how the history store keeps the
// counts of a day. Reading them back adds them to another object exactly as merge() adds the
// object they were written from, so a report made of kept days equals one made of the lines.
//
// Counts depend on how they were counted: which agents are robots (the agent database, the robot
// list), the visit gap and the hashes of visitors. The bytes carry each agent's verdict, the
// classifier's fingerprint, the gap and sample hashes; counts written under other settings (or
// in another layout) are refused, never mixed in. Read with a classifier of the same fingerprint,
// the kept verdicts serve and no agent is told again.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "stats/aggregates.h"
#include "stats/byte_coding.h"

namespace logparser {

// An interval [start, end) of UTC seconds that holds every request of the counts and that no
// other request will ever be counted with (a closed period of the history store): what nothing
// outside it can change is then kept only summed (visits more than a gap from its ends, visitors
// of dates whose every possible request lies inside it), so that the bytes and the time to read
// them back stay the same whatever the number of visits and visitors.
struct closed_interval {
    std::int64_t start { 0 };
    std::int64_t end { 0 };
};

class aggregates_codec {
public:
    static std::string encode(const aggregates_t& counts, std::optional<closed_interval> closed = std::nullopt);

    // Keeps only summed in `counts` what no request outside `closed` can change, as encode()
    // does: so that counts being made for a long closed interval hold little more than a day's
    // visits and visitors at a time.
    static void settle(aggregates_t& counts, const closed_interval& closed);

    // Adds the encoded counts to `into`. False, with `into` unchanged, when they were counted
    // otherwise than `into` counts (another verdict on one of their agents, another visit gap,
    // other visitor hashes, another layout). Throws damaged_bytes when the bytes cannot be read; `into` may then
    // hold part of them.
    static bool add_encoded(std::string_view bytes, aggregates_t& into);
    // The fingerprint of the agent classifier the encoded counts were counted with (0: none, or
    // counts of another layout).
    static std::uint64_t counted_with(std::string_view bytes);
    // The instants (UTC seconds) of the earliest and latest request the encoded counts hold;
    // nothing when they hold none, or are of another layout.
    static std::optional<std::pair<std::int64_t, std::int64_t>> span(std::string_view bytes);
};

} // namespace logparser
