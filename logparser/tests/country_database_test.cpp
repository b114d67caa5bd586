// Countries from a MaxMind DB file: lookups in the tiny database the build writes
// (tests/data/write_country_db.pl), and files a user may name that are missing, damaged or of
// another kind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "geo/country_database.h"
#include "support/scratch_folder.h"

using namespace logparser;
namespace fs = std::filesystem;

TEST(country_database, looks_up_ipv4_and_ipv6_addresses)
{
    auto database = country_database_t::open(TEST_COUNTRY_DB);
    EXPECT_EQ(database.database_type(), "Brimvale-Test-Country");
    struct lookup_case {
        const char* address;
        lookup_status status;
        const char* code;
        const char* name;
    };
    const lookup_case cases[] = {
        { "192.0.2.1", lookup_status::found, "DE", "Germany" },
        { "192.0.2.255", lookup_status::found, "DE", "Germany" },
        { "198.51.100.127", lookup_status::found, "FR", "France" },
        // Only the country the network is registered in.
        { "198.51.100.128", lookup_status::found, "JP", "Japan" },
        { "2001:db8::1", lookup_status::found, "BR", "Brazil" },
        { "2001:DB8:ffff::42", lookup_status::found, "BR", "Brazil" },
        { "::ffff:192.0.2.9", lookup_status::found, "DE", "Germany" },
        // A record with a continent and no country, and networks the database does not hold.
        { "203.0.113.5", lookup_status::not_found, "", "" },
        { "192.0.3.1", lookup_status::not_found, "", "" },
        { "2001:db9::1", lookup_status::not_found, "", "" },
        // Not addresses: host names as some servers log them, and junk. Never resolved.
        { "localhost", lookup_status::not_found, "", "" },
        { "crawl.example.com", lookup_status::not_found, "", "" },
        { "", lookup_status::not_found, "", "" },
        { "192.0.2.1.5", lookup_status::not_found, "", "" },
    };
    for (auto const& c : cases) {
        country_lookup result = database.lookup(c.address);
        EXPECT_EQ(result.status, c.status) << c.address;
        EXPECT_EQ(result.country.code, c.code) << c.address;
        EXPECT_EQ(result.country.name, c.name) << c.address;
    }
}

TEST(country_database, refuses_files_that_are_no_country_database)
{
    scratch_folder folder;
    std::ifstream original(TEST_COUNTRY_DB, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(original)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 1000u);
    struct file_case {
        const char* name;
        std::string content; // "missing": no such file
    };
    const file_case cases[] = {
        { "missing.mmdb", "missing" },
        { "empty.mmdb", "" },
        { "text.mmdb", "This is not a country database.\n" },
        // The tree without the metadata at the end of the file.
        { "cut.mmdb", bytes.substr(0, bytes.size() / 2) },
    };
    for (auto const& c : cases) {
        fs::path path = folder.path() / c.name;
        if (c.content != "missing")
            std::ofstream(path, std::ios::binary) << c.content;
        try {
            country_database_t::open(path);
            ADD_FAILURE() << c.name << " opened";
        } catch (const std::runtime_error& error) {
            EXPECT_TRUE(std::string(error.what()).starts_with(path.string() + ": ")) << error.what();
        }
    }
}

// A file whose search tree points outside the data: lookups say the database is damaged instead
// of inventing a country or failing the run.
TEST(country_database, damaged_search_tree_is_reported_per_lookup)
{
    scratch_folder folder;
    std::ifstream original(TEST_COUNTRY_DB, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(original)), std::istreambuf_iterator<char>());
    // The tree comes first in the file: overwrite its nodes with the largest record values.
    std::string damaged = bytes;
    for (std::size_t i = 0; i < 600 && i < damaged.size(); ++i)
        damaged[i] = '\xff';
    fs::path path = folder.path() / "damaged.mmdb";
    std::ofstream(path, std::ios::binary) << damaged;
    auto database = country_database_t::open(path);
    EXPECT_EQ(database.lookup("192.0.2.1").status, lookup_status::damaged);
    EXPECT_EQ(database.lookup("2001:db8::1").status, lookup_status::damaged);
}
