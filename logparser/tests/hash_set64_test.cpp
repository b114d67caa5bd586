// A day's visitors: a set of 64-bit hashes keeps each value once through its growth and a merge.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <vector>

#include "stats/hash_set64.h"

using namespace logparser;

namespace {

std::set<std::uint64_t> values_of(const hash_set64_t& set)
{
    std::set<std::uint64_t> values;
    set.for_each([&](std::uint64_t value) { EXPECT_TRUE(values.insert(value).second) << "twice: " << value; });
    return values;
}

} // namespace

TEST(hash_set64, keeps_each_value_once_through_growth_and_merge)
{
    struct set_case {
        const char* name;
        std::size_t first, second, shared; // values only in the first, only in the second, in both
    };
    const set_case cases[] = {
        { "both empty", 0, 0, 0 },
        { "one value each side", 1, 1, 0 },
        { "the same values", 0, 0, 500 },
        { "first larger, across growths", 20'000, 300, 100 },
        { "second larger", 10, 5'000, 1'000 },
        { "up to the first growth", 48, 0, 0 },
        { "one past it", 49, 0, 0 },
    };
    std::mt19937_64 random(64);
    for (auto const& c : cases) {
        hash_set64_t first, second;
        std::set<std::uint64_t> expected;
        auto fresh = [&] {
            std::uint64_t value;
            do
                value = random() | 2; // 0 and 1 are one value (0 marks an empty slot)
            while (expected.contains(value));
            expected.insert(value);
            return value;
        };
        for (std::size_t i = 0; i < c.first; ++i)
            first.insert(fresh());
        for (std::size_t i = 0; i < c.second; ++i)
            second.insert(fresh());
        for (std::size_t i = 0; i < c.shared; ++i) {
            std::uint64_t value = fresh();
            first.insert(value);
            second.insert(value);
            first.insert(value); // again: no second copy
        }
        EXPECT_EQ(first.size(), c.first + c.shared) << c.name;
        first.merge(second);
        EXPECT_EQ(first.size(), expected.size()) << c.name;
        EXPECT_EQ(values_of(first), expected) << c.name;
    }
}
