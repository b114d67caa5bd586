// The counts of a closed interval, as the history store keeps a month: what no request outside
// the interval can change is kept only summed, the rest whole.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "stats/aggregates_codec.h"

namespace {

using namespace logparser;

constexpr std::int64_t midnight = 1'700'006'400; // 2023-11-15 00:00 UTC
constexpr std::int64_t gap = 30 * 60;
constexpr std::int64_t day = 86400;

aggregates_t two_visits()
{
    aggregates_t counts({ nullptr, gap });
    auto add = [&](const char* host, const char* path, std::int64_t instant) {
        log_line line;
        line.host = host;
        line.path = path;
        line.agent = "Mozilla/5.0";
        line.status = 200;
        line.bytes = 10;
        line.time = { instant, 0, false };
        counts.add(line);
    };
    // Visitor a: one visit of two pages in the morning; visitor b: one visit in the afternoon.
    add("a", "/x.html", midnight + 3600);
    add("a", "/y.html", midnight + 3600 + 600);
    add("b", "/x.html", midnight + 50000);
    return counts;
}

TEST(aggregates_codec, a_closed_interval_sums_only_what_no_request_outside_it_can_reach)
{
    struct closed_case {
        const char* name;
        std::optional<closed_interval> closed;
        std::uint64_t whole_visits; // kept as spans, to be joined by later requests
        std::uint64_t settled_visitors; // of 15 November
    };
    const closed_case cases[] = {
        { "not closed", std::nullopt, 2, 0 },
        { "days around it", closed_interval { midnight - 5 * day, midnight + 5 * day }, 0, 2 },
        { "a's visit less than a gap after the start",
            closed_interval { midnight + 3600 - gap + 1, midnight + 9 * day }, 1, 0 },
        { "a's visit a gap after the start", closed_interval { midnight + 3600 - gap, midnight + 9 * day }, 0, 0 },
        { "b's visit a gap before the end", closed_interval { midnight - 9 * day, midnight + 50000 + gap }, 1, 0 },
        { "b's visit more than a gap before the end",
            closed_interval { midnight - 9 * day, midnight + 50000 + gap + 1 }, 0, 0 },
        // Every request a log can date 15 November lies within a day of its 24 hours.
        { "the date's last possible request at the end", closed_interval { midnight - day, midnight + 2 * day }, 0, 2 },
        { "one second short of the date's earliest", closed_interval { midnight - day + 1, midnight + 2 * day }, 0, 0 },
        { "one second short of the date's latest", closed_interval { midnight - day, midnight + 2 * day - 1 }, 0, 0 },
    };
    for (auto const& c : cases) {
        aggregates_t decoded({ nullptr, gap });
        ASSERT_TRUE(aggregates_codec::add_encoded(aggregates_codec::encode(two_visits(), c.closed), decoded)) << c.name;
        std::uint64_t whole = 0;
        decoded.visits.for_each([&](const visit_t&) { ++whole; });
        EXPECT_EQ(whole, c.whole_visits) << c.name;
        EXPECT_EQ(decoded.visits.sums().visits, 2 - c.whole_visits) << c.name;
        auto const& day_counts = decoded.days.at(20231115);
        EXPECT_EQ(day_counts.settled_visitors, c.settled_visitors) << c.name;
        // What a report reads is the same however much of it is summed.
        EXPECT_EQ(day_counts.visitor_count(), 2u) << c.name;
        EXPECT_EQ(decoded.visits.visit_count(), 2u) << c.name;
        EXPECT_EQ(decoded.visits.page_count(), 3u) << c.name;
        EXPECT_EQ(decoded.visits.visits_by_start_date(), (std::unordered_map<int, std::uint64_t> { { 20231115, 2 } }))
            << c.name;
        auto entries = decoded.visits.visits_by_entry_page();
        EXPECT_EQ(entries.size(), 1u) << c.name;
        EXPECT_EQ(entries["/x.html"], 2u) << c.name;

        // Counts summed in memory (a month being made) keep whole and sum the same.
        if (c.closed) {
            aggregates_t settled = two_visits();
            aggregates_codec::settle(settled, *c.closed);
            std::uint64_t kept_whole = 0;
            settled.visits.for_each([&](const visit_t&) { ++kept_whole; });
            EXPECT_EQ(kept_whole, c.whole_visits) << c.name;
            EXPECT_EQ(settled.visits.visit_count(), 2u) << c.name;
            EXPECT_EQ(settled.days.at(20231115).settled_visitors, c.settled_visitors) << c.name;
            EXPECT_EQ(settled.days.at(20231115).visitor_count(), 2u) << c.name;
        }
    }
}

// Counts read back with their summed part add up again when written and read once more (a
// period made longer by a later report).
TEST(aggregates_codec, summed_counts_read_back_are_kept_again)
{
    closed_interval wide { midnight - 5 * day, midnight + 5 * day };
    aggregates_t once({ nullptr, gap });
    ASSERT_TRUE(aggregates_codec::add_encoded(aggregates_codec::encode(two_visits(), wide), once));
    aggregates_t twice({ nullptr, gap });
    ASSERT_TRUE(aggregates_codec::add_encoded(aggregates_codec::encode(once), twice));
    ASSERT_TRUE(aggregates_codec::add_encoded(aggregates_codec::encode(once, wide), twice));
    EXPECT_EQ(twice.visits.visit_count(), 4u);
    EXPECT_EQ(twice.visits.page_count(), 6u);
    EXPECT_EQ(twice.days.at(20231115).visitor_count(), 4u);
    EXPECT_EQ(twice.visits.visits_by_entry_page().at("/x.html"), 4u);
}

// Requests answered with 404 are counted apart from their paths' other counts: read back, each
// path has its own again, and a path without any gets none.
TEST(aggregates_codec, not_found_counts_stay_with_their_paths)
{
    aggregates_t counts({ nullptr, gap });
    struct request {
        const char* path;
        int status;
        std::uint64_t bytes;
    };
    const request requests[] = { { "/gone.html", 404, 100 }, { "/here.html", 200, 5000 }, { "/gone.html", 404, 120 },
        { "/gone.html", 200, 7 }, { "/old.png", 404, 0 } };
    for (auto const& r : requests) {
        log_line line;
        line.host = "a";
        line.path = r.path;
        line.agent = "Mozilla/5.0";
        line.status = r.status;
        line.bytes = r.bytes;
        line.time = { midnight, 0, false };
        counts.add(line);
    }
    auto not_found = [](const aggregates_t& from) {
        std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> all;
        from.not_found.for_each([&](std::string_view path, const hits_bytes& missing) {
            all[std::string(path)] = { missing.hits, missing.bytes };
        });
        return all;
    };
    const std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> expected { { "/gone.html", { 2, 220 } },
        { "/old.png", { 1, 0 } } };
    EXPECT_EQ(not_found(counts), expected);
    aggregates_t decoded({ nullptr, gap });
    ASSERT_TRUE(aggregates_codec::add_encoded(aggregates_codec::encode(counts), decoded));
    EXPECT_EQ(not_found(decoded), expected);
    // Read twice, the counts add up.
    ASSERT_TRUE(aggregates_codec::add_encoded(aggregates_codec::encode(counts), decoded));
    EXPECT_EQ(decoded.not_found.find("/gone.html", text_hash("/gone.html"))->hits, 4u);
    auto const* gone = decoded.paths.find("/gone.html", text_hash("/gone.html"));
    ASSERT_NE(gone, nullptr);
    EXPECT_EQ(gone->hits, 6u);
    EXPECT_EQ(gone->bytes, 454u);
    EXPECT_TRUE(gone->is_page);
    EXPECT_FALSE(decoded.paths.find("/old.png", text_hash("/old.png"))->is_page);
}

} // namespace
