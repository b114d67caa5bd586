// The counter tables by text key: keys found again after the table grew, and merging two tables
// gives the table of all their keys, whichever holds more of them.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "stats/text_table.h"

using namespace logparser;

namespace {

std::map<std::string, std::uint64_t> contents(const text_table_t<std::uint64_t>& table)
{
    std::map<std::string, std::uint64_t> all;
    table.for_each([&](std::string_view key, const std::uint64_t& count) { all[std::string(key)] += count; });
    return all;
}

std::string key_of(int number)
{
    return "/page/" + std::to_string(number);
}

} // namespace

// The slot found last is asked first: after the table grew, a key must still find its own counter.
TEST(text_table, the_key_found_last_survives_growth)
{
    string_arena_t arena;
    text_table_t<std::uint64_t> table;
    ++table.find_or_add_slot("/first", arena).value;
    for (int i = 0; i < 5000; ++i) {
        ++table.find_or_add_slot(key_of(i), arena).value;
        ++table.find_or_add_slot(key_of(i), arena).value;
    }
    ++table.find_or_add_slot("/first", arena).value;
    EXPECT_EQ(table.size(), 5001u);
    auto all = contents(table);
    EXPECT_EQ(all["/first"], 2u);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ(all[key_of(i)], 2u) << key_of(i);
    auto const* found = table.find("/page/4321", text_hash("/page/4321"));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, 2u);
    EXPECT_EQ(table.find("/missing", text_hash("/missing")), nullptr);
}

// Room made ahead, whether the table is empty or already holds keys, loses no key and no count,
// and the key found last is still found.
TEST(text_table, room_made_ahead_keeps_every_key)
{
    for (std::size_t held : { 0u, 10u, 3000u }) {
        string_arena_t arena;
        text_table_t<std::uint64_t> table;
        for (std::size_t i = 0; i < held; ++i)
            ++table.find_or_add_slot(key_of(static_cast<int>(i)), arena).value;
        table.reserve(held + 5000);
        for (std::size_t i = 0; i < held + 5000; ++i)
            ++table.find_or_add_slot(key_of(static_cast<int>(i)), arena).value;
        EXPECT_EQ(table.size(), held + 5000) << held;
        auto all = contents(table);
        for (std::size_t i = 0; i < held + 5000; ++i)
            ASSERT_EQ(all[key_of(static_cast<int>(i))], i < held ? 2u : 1u) << held << ": " << i;
    }
}

TEST(text_table, merging_gives_the_table_of_all_keys)
{
    // Keys [first, last) go to a table, each counted `times` times.
    struct range {
        int first, last;
        std::uint64_t times;
    };
    struct merge_case {
        const char* name;
        std::vector<range> into, from;
    };
    const merge_case cases[] = {
        { "disjoint, into larger", { { 0, 3000, 1 } }, { { 3000, 4000, 2 } } },
        { "disjoint, from larger", { { 0, 1000, 1 } }, { { 1000, 5000, 2 } } },
        { "the same keys", { { 0, 2000, 1 } }, { { 0, 2000, 3 } } },
        { "overlapping, from larger", { { 0, 500, 1 } }, { { 200, 4000, 1 } } },
        { "into empty", {}, { { 0, 1500, 1 } } },
        { "from empty", { { 0, 1500, 1 } }, {} },
    };
    for (auto const& c : cases) {
        string_arena_t arena_into, arena_from;
        text_table_t<std::uint64_t> into, from;
        std::map<std::string, std::uint64_t> expected;
        auto fill = [&](text_table_t<std::uint64_t>& table, string_arena_t& arena, const std::vector<range>& ranges) {
            for (auto const& r : ranges)
                for (int i = r.first; i < r.last; ++i) {
                    table.find_or_add(key_of(i), text_hash(key_of(i)), arena) += r.times;
                    expected[key_of(i)] += r.times;
                }
        };
        fill(into, arena_into, c.into);
        fill(from, arena_from, c.from);
        into.merge(std::move(from), [](std::uint64_t& target, const std::uint64_t& source) { target += source; });
        EXPECT_EQ(contents(into), expected) << c.name;
        EXPECT_EQ(into.size(), expected.size()) << c.name;
        EXPECT_EQ(from.size(), 0u) << c.name;
        EXPECT_TRUE(contents(from).empty()) << c.name;
        for (auto const& [key, count] : expected) {
            auto const* found = into.find(key, text_hash(key));
            ASSERT_NE(found, nullptr) << c.name << ": " << key;
            EXPECT_EQ(*found, count) << c.name << ": " << key;
        }
    }
}

// A kept text names its copy by one pointer, the length in front: lengths that take one, two and
// three bytes, and a text long enough for a block of its own, read back whole.
TEST(string_arena, counted_texts_read_back_whole)
{
    string_arena_t arena;
    std::vector<std::pair<std::string, kept_text>> kept;
    for (std::size_t size : { 0u, 1u, 127u, 128u, 300u, 16'383u, 16'384u, 70'000u, 300'000u }) {
        std::string text(size, 'a');
        for (std::size_t i = 0; i < size; ++i)
            text[i] = static_cast<char>('a' + i * 7 % 26);
        kept.emplace_back(text, arena.keep_counted(text));
    }
    for (auto const& [text, copy] : kept) {
        ASSERT_EQ(copy.view().size(), text.size());
        EXPECT_EQ(copy.view(), text) << text.size();
    }
}

// Elements keep their place across the blocks' boundaries (the growing blocks, then the full
// ones), and none moves when the list grows.
TEST(block_list, elements_stay_where_they_were_added)
{
    block_list_t<std::uint64_t> list;
    std::vector<const std::uint64_t*> places;
    constexpr std::size_t count = 16'368 + 3 * 16'384 + 5;
    for (std::size_t i = 0; i < count; ++i)
        places.push_back(&list.push_back(i * 3 + 1));
    ASSERT_EQ(list.size(), count);
    for (std::size_t i : { 0u, 15u, 16u, 47u, 48u, 8'175u, 8'176u, 16'367u, 16'368u, 32'751u, 32'752u }) {
        EXPECT_EQ(list[i], i * 3 + 1) << i;
        EXPECT_EQ(&list[i], places[i]) << i;
    }
    std::size_t next = 0;
    bool in_order = true;
    list.for_each([&](std::uint64_t value) { in_order = in_order && value == next++ * 3 + 1; });
    EXPECT_TRUE(in_order);
    EXPECT_EQ(next, count);
    for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(*places[i], i * 3 + 1) << i;
}

// A table moved away takes its keys with it: the one left behind starts empty and counts its own.
TEST(text_table, a_moved_table_leaves_nothing_behind)
{
    string_arena_t arena;
    text_table_t<std::uint64_t> first;
    ++first.find_or_add_slot("/a", arena).value;
    text_table_t<std::uint64_t> second(std::move(first));
    ++first.find_or_add_slot("/a", arena).value;
    text_table_t<std::uint64_t> third;
    third = std::move(second);
    ++second.find_or_add_slot("/a", arena).value;
    for (auto const* table : { &first, &second, &third }) {
        EXPECT_EQ(table->size(), 1u);
        EXPECT_EQ(contents(*table), (std::map<std::string, std::uint64_t> { { "/a", 1 } }));
    }
}
