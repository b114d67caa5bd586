// Client addresses kept as 4- or 16-byte keys come back as exactly the text the log wrote; every
// other text stays text. However the addresses are split between tables and merged, each keeps
// its own counts.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "stats/host_table.h"

using namespace logparser;

namespace {

enum class kept_as { ipv4, ipv6, text };

struct address_case {
    const char* text;
    kept_as kind;
};

const address_case address_cases[] = {
    { "192.0.2.1", kept_as::ipv4 },
    { "1.2.3.4", kept_as::ipv4 },
    { "100.64.0.107", kept_as::ipv4 },
    { "255.255.255.255", kept_as::ipv4 },
    { "10.0.0.0", kept_as::ipv4 },
    { "0.0.0.1", kept_as::ipv4 },
    { "0.0.0.0", kept_as::text }, // the empty slot's key
    { "01.2.3.4", kept_as::text }, // a leading zero: another way of writing 1.2.3.4
    { "1.2.3.04", kept_as::text },
    { "256.1.1.1", kept_as::text },
    { "1.2.3", kept_as::text },
    { "1.2.3.4.5", kept_as::text },
    { "1.2.3.", kept_as::text },
    { ".1.2.3", kept_as::text },
    { "1..2.3", kept_as::text },
    { "1.2.3.4 ", kept_as::text },
    { "1234.1.1.1", kept_as::text },
    { "2001:db8::1", kept_as::ipv6 },
    { "::1", kept_as::ipv6 },
    { "::ffff:192.0.2.1", kept_as::ipv6 },
    { "fe80::1:2:3:4", kept_as::ipv6 },
    { "2001:db8:0:1:2:3:4:5", kept_as::ipv6 },
    { "::", kept_as::text }, // the empty slot's key
    { "2001:DB8::1", kept_as::text }, // upper case: not as inet_ntop writes it
    { "2001:db8:0:0:0:0:0:1", kept_as::text }, // not shortened
    { "2001:0db8::1", kept_as::text },
    { "fe80::1%eth0", kept_as::text },
    { "1.2.3.4:8080", kept_as::text },
    { "example.net", kept_as::text },
    { "-", kept_as::text },
    { "", kept_as::text },
    { "caf\xc3\xa9", kept_as::text },
    { "a very long host name that is no address at all, longer than any address text", kept_as::text },
};

kept_as kind_of(std::string_view text)
{
    if (ipv4_key(text))
        return kept_as::ipv4;
    if (ipv6_key(text))
        return kept_as::ipv6;
    return kept_as::text;
}

std::map<std::string, std::uint64_t> hits_by_text(const host_table_t& table)
{
    std::map<std::string, std::uint64_t> hits;
    table.for_each([&](std::string_view text, const host_stats& counts) {
        EXPECT_TRUE(hits.emplace(std::string(text), counts.hits).second) << "twice: " << text;
    });
    return hits;
}

} // namespace

TEST(host_table, an_address_key_writes_back_the_text_it_was_read_from)
{
    for (auto const& c : address_cases) {
        std::string_view text = c.text;
        EXPECT_EQ(kind_of(text), c.kind) << text;
        char written[address_text_size];
        if (auto v4 = ipv4_key(text)) {
            EXPECT_EQ(std::string_view(written, write_address(*v4, written)), text);
        }
        if (auto v6 = ipv6_key(text)) {
            EXPECT_EQ(std::string_view(written, write_address(*v6, written)), text);
        }
    }
}

// Every kind of client in one table, each looked up again after others (the last-found shortcut
// must not answer for another client), gives back each text with its own counts.
TEST(host_table, every_client_comes_back_as_its_text_with_its_counts)
{
    string_arena_t arena;
    host_table_t table;
    std::map<std::string, std::uint64_t> expected;
    for (int round = 0; round < 3; ++round)
        for (auto const& c : address_cases) {
            auto found = table.find_or_add(c.text, arena);
            EXPECT_EQ(found.hash, text_hash(c.text)) << c.text;
            found.value.hits += 1 + static_cast<std::uint64_t>(round);
            expected[c.text] += 1 + static_cast<std::uint64_t>(round);
            // The same client twice in a row.
            table.find_or_add(c.text, arena).value.hits += 1;
            expected[c.text] += 1;
        }
    EXPECT_EQ(table.size(), std::size(address_cases));
    EXPECT_EQ(hits_by_text(table), expected);
}

// Thousands of addresses of each kind, split between two tables with some in both: merging gives
// every address's sum, whichever table is the larger.
TEST(host_table, merging_gives_each_client_the_sum_of_its_counts)
{
    std::mt19937 random(27);
    std::vector<std::string> clients;
    for (int i = 0; i < 3000; ++i) {
        std::uint32_t a = random();
        clients.push_back(std::to_string(a >> 24) + "." + std::to_string(a >> 16 & 255) + "."
            + std::to_string(a >> 8 & 255) + "." + std::to_string((a & 255) | 1));
    }
    for (int i = 0; i < 500; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, "2001:db8:%x::%x", static_cast<unsigned>(random() & 0xFFFF), i + 1);
        clients.push_back(text);
        clients.push_back("host-" + std::to_string(i) + ".example.net");
    }
    for (bool first_larger : { true, false }) {
        string_arena_t arena;
        host_table_t first, second;
        std::map<std::string, std::uint64_t> expected;
        for (std::size_t i = 0; i < clients.size(); ++i) {
            std::uint64_t hits = 1 + i % 7;
            bool to_first = (i % 4 != 0) == first_larger;
            (to_first ? first : second).find_or_add(clients[i], arena).value.hits += hits;
            expected[clients[i]] += hits;
            if (i % 10 == 0) {
                (to_first ? second : first).find_or_add(clients[i], arena).value.hits += 5;
                expected[clients[i]] += 5;
            }
        }
        // The client found last before the merge (in both tables) is counted where the merge put
        // it: the last-found shortcut does not outlive the merge.
        first.find_or_add(clients[0], arena);
        first.merge(std::move(second), [](host_stats& target, const host_stats& value) { target.hits += value.hits; });
        EXPECT_EQ(hits_by_text(first), expected) << "first larger: " << first_larger;
        EXPECT_EQ(second.size(), 0u);
        first.find_or_add(clients[0], arena).value.hits += 100;
        EXPECT_EQ(hits_by_text(first)[clients[0]], expected[clients[0]] + 100);
    }
}
