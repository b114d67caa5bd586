/*
 * Opens a MaxMind DB file memory-mapped through libmaxminddb and answers country lookups against
 * it. lookup searches the address, then reads the ISO code and English name under "country" and,
 * when both are absent, under "registered_country", fetching each string through text_at. Library
 * errors while searching become a damaged status, while texts that are no address become
 * not_found.
 */
#include "geo/country_database.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace logparser {

namespace {

// The text at `path` below the record, or nothing when the record has no text there. False when
// the database broke down while reading.
bool text_at(MMDB_entry_s& record, const char* const* path, std::string& text)
{
    MMDB_entry_data_s data {};
    int status = MMDB_aget_value(&record, &data, path);
    // A path the record lacks is no error: the text is left as it was and the search goes on.
    if (status == MMDB_LOOKUP_PATH_DOES_NOT_MATCH_DATA_ERROR || status == MMDB_INVALID_LOOKUP_PATH_ERROR)
        return true;
    if (status != MMDB_SUCCESS)
        return false;
    // Data of any other type is skipped, leaving the text unchanged.
    if (data.has_data && data.type == MMDB_DATA_TYPE_UTF8_STRING)
        text.assign(data.utf8_string, data.data_size);
    return true;
}

} // namespace

country_database_t country_database_t::open(const std::filesystem::path& path)
{
    std::unique_ptr<MMDB_s, closer> database(new MMDB_s {});
    int status = MMDB_open(path.c_str(), MMDB_MODE_MMAP, database.get());
    if (status != MMDB_SUCCESS) {
        // MMDB_open leaves nothing to close after a failure.
        delete database.release();
        std::string reason = MMDB_strerror(status);
        // On an I/O failure the system's errno text is appended when errno is set.
        if (status == MMDB_IO_ERROR)
            reason += errno ? std::string(" (") + std::strerror(errno) + ")" : std::string();
        throw std::runtime_error(path.string() + ": " + reason);
    }
    return country_database_t(std::move(database));
}

country_lookup country_database_t::lookup(std::string_view address) const
{
    country_lookup result;
    // Copied into a std::string because the lookup needs a NUL-terminated string.
    std::string text(address);
    int address_error = 0;
    int database_error = MMDB_SUCCESS;
    MMDB_lookup_result_s found = MMDB_lookup_string(database.get(), text.c_str(), &address_error, &database_error);
    // A text that is not an address, or an IPv6 address against an IPv4-only database, is simply
    // not found.
    if (address_error != 0 || database_error == MMDB_IPV6_LOOKUP_IN_IPV4_DATABASE_ERROR)
        return result;
    if (database_error != MMDB_SUCCESS) {
        result.status = lookup_status::damaged;
        return result;
    }
    if (!found.found_entry)
        return result;
    for (const char* place : { "country", "registered_country" }) {
        const char* code_path[] = { place, "iso_code", nullptr };
        const char* name_path[] = { place, "names", "en", nullptr };
        if (!text_at(found.entry, code_path, result.country.code)
            || !text_at(found.entry, name_path, result.country.name)) {
            result.status = lookup_status::damaged;
            return result;
        }
        // A record with a code or a name under "country" stops here; only when both are empty is
        // "registered_country" tried.
        if (!result.country.code.empty() || !result.country.name.empty())
            break;
    }
    if (result.country.code.empty() && result.country.name.empty())
        return result;
    // With a code but no English name, the code serves as the name.
    if (result.country.name.empty())
        result.country.name = result.country.code;
    result.status = lookup_status::found;
    return result;
}

std::string country_database_t::database_type() const
{
    // The metadata field may be null, which reads as an empty string.
    const char* type = database->metadata.database_type;
    return type ? type : "";
}

} // namespace logparser
