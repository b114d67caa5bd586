// Countries of client addresses from a MaxMind DB file (GeoLite2-Country or -City, DB-IP Lite
// country or city, or any database of that format whose records carry a country), read through
// libmaxminddb. Lookups only read the mapped file, so any number of threads may look up at once.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <maxminddb.h>

namespace logparser {

struct country_t {
    std::string code; // ISO 3166-1 alpha-2, "" when the record has none
    std::string name; // in English; the code when the record has no English name
};

enum class lookup_status {
    found,
    not_found, // not an address (a host name), or an address the database has no country for
    damaged, // the database broke down while searching: its file is damaged
};

struct country_lookup {
    lookup_status status { lookup_status::not_found };
    country_t country;
};

class country_database_t {
public:
    // Throws std::runtime_error "<path>: <reason>" (libmaxminddb's words) when the file cannot be
    // opened or is no MaxMind DB file.
    static country_database_t open(const std::filesystem::path& path);

    // The country of an IPv4 or IPv6 address written as text. A record without a country of its
    // own gives the country where its network is registered.
    country_lookup lookup(std::string_view address) const;

    // What the file says it is ("GeoLite2-Country", "DBIP-Country-Lite", ...).
    std::string database_type() const;

private:
    struct closer {
        void operator()(MMDB_s* database) const noexcept
        {
            MMDB_close(database);
            delete database;
        }
    };
    explicit country_database_t(std::unique_ptr<MMDB_s, closer> database)
        : database(std::move(database))
    {
    }
    std::unique_ptr<MMDB_s, closer> database;
};

} // namespace logparser
