// Visits: the 30-minute rule (or any gap) on requests in any order, split between counters any
// way, gives the visits a plain reading of the sorted requests gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "visits/visit_counter.h"

using namespace logparser;

namespace {

constexpr std::int64_t half_hour = 30 * 60;

// A visit as the tests compare it.
using visit_key = std::tuple<std::uint64_t /*requests*/, std::int64_t /*start*/, std::int64_t /*end*/,
    int /*start date*/, std::uint64_t /*pages*/, std::string /*entry page*/>;

std::vector<visit_key> visits_of(const visit_counter_t& counter)
{
    std::vector<visit_key> visits;
    counter.for_each([&](const visit_t& visit) {
        visits.emplace_back(
            visit.requests, visit.start, visit.end(), visit.start_date, visit.pages, std::string(visit.entry_page()));
    });
    std::sort(visits.begin(), visits.end());
    return visits;
}

// The visits of the requests read the plain way: each visitor's requests sorted by time (and
// by their place in the list on equal times), cut where the pause exceeds the gap.
std::vector<visit_key> reference_visits(std::vector<visit_request> requests, std::int64_t gap)
{
    std::stable_sort(requests.begin(), requests.end(), [](const visit_request& a, const visit_request& b) {
        return std::tie(a.visitor, a.instant) < std::tie(b.visitor, b.instant);
    });
    std::vector<visit_key> visits;
    std::int64_t entry_time = 0;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        auto const& request = requests[i];
        bool starts
            = i == 0 || requests[i - 1].visitor != request.visitor || request.instant - requests[i - 1].instant > gap;
        if (starts)
            visits.emplace_back(0, request.instant, request.instant, request.date, 0, "");
        auto& [count, start, end, date, pages, entry] = visits.back();
        ++count;
        end = request.instant;
        if (!request.page.empty()) {
            if (pages == 0 || (request.page < entry && request.instant == entry_time))
                entry = request.page;
            if (pages == 0)
                entry_time = request.instant;
            ++pages;
        }
    }
    std::sort(visits.begin(), visits.end());
    return visits;
}

} // namespace

TEST(visit_counter, gap_of_exactly_the_limit_stays_in_the_visit)
{
    struct gap_case {
        const char* name;
        std::vector<std::int64_t> times; // one visitor, in this order
        std::size_t visits;
    };
    const gap_case cases[] = {
        { "one request", { 1000 }, 1 },
        { "thirty minutes apart", { 1000, 1000 + half_hour }, 1 },
        { "thirty minutes and a second", { 1000, 1000 + half_hour + 1 }, 2 },
        { "a chain of short pauses", { 0, 1700, 3400, 5100, 6800 }, 1 },
        { "same second twice", { 500, 500 }, 1 },
        { "out of order, then bridged", { 0, 2 * half_hour, half_hour }, 1 },
        { "out of order, stays apart", { 5 * half_hour, 0, 2 * half_hour + 1 }, 3 },
        { "late request joins the first of three", { 10 * half_hour, 20 * half_hour, 0, half_hour }, 3 },
        { "one request bridges three visits", { 0, 2 * half_hour, 4 * half_hour, half_hour, 3 * half_hour }, 1 },
    };
    for (auto const& c : cases) {
        visit_counter_t counter(half_hour);
        std::vector<visit_request> requests;
        for (auto time : c.times) {
            requests.push_back({ 7, time, 20150517, "/" });
            counter.add(requests.back());
        }
        EXPECT_EQ(counter.visit_count(), c.visits) << c.name;
        EXPECT_EQ(visits_of(counter), reference_visits(requests, half_hour)) << c.name;
    }
}

TEST(visit_counter, keeps_visitors_apart_and_counts_pages_and_entry_pages)
{
    visit_counter_t counter(half_hour);
    counter.add({ 1, 100, 20150517, "" }); // a style sheet first: no page yet
    counter.add({ 2, 150, 20150517, "/other" });
    counter.add({ 1, 200, 20150517, "/articles/" });
    counter.add({ 1, 300, 20150517, "/about" });
    // An earlier page read later (another log file): it becomes the entry page.
    counter.add({ 1, 90, 20150517, "/index.html" });
    // A visit that began before midnight belongs to the day it began.
    counter.add({ 3, 86400 - 60, 20150517, "/late" });
    counter.add({ 3, 86400 + 60, 20150518, "/later" });
    const std::vector<visit_key> expected = {
        { 1, 150, 150, 20150517, 1, "/other" },
        { 2, 86340, 86460, 20150517, 2, "/late" },
        { 4, 90, 300, 20150517, 3, "/index.html" },
    };
    EXPECT_EQ(visits_of(counter), expected);
}

// Of two pages at the same second the one whose path sorts first is the entry page, whichever
// counter and order they came in: workers read the logs in no fixed order.
TEST(visit_counter, equal_times_take_the_path_that_sorts_first)
{
    visit_counter_t first(half_hour), second(half_hour);
    first.add({ 1, 100, 20150517, "/second" });
    first.add({ 1, 100, 20150517, "/third" });
    second.add({ 1, 100, 20150517, "/first" });
    first.merge(std::move(second));
    auto visits = visits_of(first);
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(std::get<5>(visits[0]), "/first");
    EXPECT_EQ(std::get<0>(visits[0]), 3u);
    EXPECT_EQ(second.visit_count(), 0u);
}

// However the requests are shuffled and shared between workers, the merged visits are those of
// the plain reading.
TEST(visit_counter, merged_workers_equal_one_pass_over_sorted_requests)
{
    std::mt19937 random(24);
    const char* pages[] = { "", "/a", "/b", "" };
    for (int round = 0; round < 200; ++round) {
        std::int64_t gap = round % 3 == 0 ? 0 : half_hour;
        std::vector<visit_request> requests;
        int count = 1 + static_cast<int>(random() % 60);
        for (int i = 0; i < count; ++i) {
            // Instants are unique per visitor, so the entry page does not depend on log order.
            std::int64_t instant = static_cast<std::int64_t>(random() % 400) * 37 + i * 400 * 37;
            requests.push_back(
                { random() % 4, instant, 20150517 + static_cast<int>(instant / 86400), pages[random() % 4] });
        }
        std::shuffle(requests.begin(), requests.end(), random);
        int workers = 1 + static_cast<int>(random() % 4);
        std::vector<visit_counter_t> counters(static_cast<std::size_t>(workers), visit_counter_t(gap));
        for (auto const& request : requests)
            counters[random() % counters.size()].add(request);
        for (std::size_t i = 1; i < counters.size(); ++i)
            counters[0].merge(std::move(counters[i]));
        ASSERT_EQ(visits_of(counters[0]), reference_visits(requests, gap)) << "round " << round;
    }
}

// Thousands of visitors fill several blocks of single spans, and some of them come back after a
// pause: merging pours the smaller counter block by block, whichever counter is the larger.
TEST(visit_counter, merging_thousands_of_visitors_keeps_every_visit)
{
    std::mt19937 random(27);
    std::vector<visit_request> requests;
    for (std::uint64_t visitor = 1; visitor <= 5000; ++visitor) {
        std::int64_t at = static_cast<std::int64_t>(random() % 100000);
        int count = 1 + static_cast<int>(random() % 3);
        for (int i = 0; i < count; ++i) {
            requests.push_back({ visitor * 0x9E3779B97F4A7C15ULL, at, 20150517, i == 0 ? "/a" : "" });
            at += random() % 2 ? 60 : 2 * half_hour;
        }
    }
    auto expected = reference_visits(requests, half_hour);
    for (std::size_t larger : { 0u, 1u }) {
        std::vector<visit_counter_t> counters(2, visit_counter_t(half_hour));
        for (std::size_t i = 0; i < requests.size(); ++i)
            counters[i % 5 == 0 ? 1 - larger : larger].add(requests[i]);
        counters[0].merge(std::move(counters[1]));
        EXPECT_EQ(visits_of(counters[0]), expected) << "the larger counter is " << larger;
        EXPECT_EQ(counters[1].visit_count(), 0u);
    }
}

// A visit keeps its later instants as seconds after its first and its counts in 32 bits: at the
// edges of that record the figures stay exact, and past them the visit is refused, never cut.
TEST(visit_counter, a_visit_is_exact_up_to_the_edges_of_its_record_and_refused_past_them)
{
    constexpr std::int64_t longest = std::int64_t { UINT32_MAX };
    struct span_case {
        const char* name;
        std::int64_t gap;
        std::vector<std::int64_t> times; // one visitor, in this order
        bool refused;
    };
    const span_case cases[] = {
        { "before 1970", half_hour, { -86400 * 365, -86400 * 365 + 60 }, false },
        { "the longest span, last request first", longest, { 5 + longest, 5 }, false },
        { "the longest span, joined by a request between", longest, { 0, longest }, false },
        { "a second longer", longest + 1, { 0, longest + 1 }, true },
        { "a second longer, first request last", longest + 1, { longest + 1, 0 }, true },
    };
    for (auto const& c : cases) {
        visit_counter_t counter(c.gap);
        std::vector<visit_request> requests;
        auto add_all = [&] {
            for (auto time : c.times) {
                requests.push_back({ 7, time, 19690101, time == c.times.back() ? "/last" : "/first" });
                counter.add(requests.back());
            }
        };
        if (c.refused) {
            EXPECT_THROW(add_all(), std::length_error) << c.name;
            continue;
        }
        add_all();
        EXPECT_EQ(visits_of(counter), reference_visits(requests, c.gap)) << c.name;
    }

    visit_t visit;
    visit.add_requests(UINT32_MAX - 1);
    visit.add_requests(1);
    EXPECT_EQ(visit.requests, UINT32_MAX);
    EXPECT_THROW(visit.add_requests(1), std::length_error);
    EXPECT_THROW(visit.add_pages(std::uint64_t { UINT32_MAX } + 1), std::length_error);
}
