/*
 * Builds the inputs that tell visitors apart, from registry values and files on disk. Each failure
 * to read becomes a warning on events plus a fallback, so the run goes on. The registry helpers
 * swallow errors from values of the wrong type. load_audience combines the agent database, the
 * robot list and the visit gap into one shared classifier. load_countries finds and opens the
 * country database, or records why there is none.
 */
#include "parser/audience_setup.h"

#include <filesystem>
#include <optional>

#include "frame/module.h"
#include "platform/registry_key.h"

namespace logparser {

namespace {

namespace fs = std::filesystem;

constexpr const char* parser_key = "Software\\Brimvale Analyzer\\Parser";
constexpr const char* default_agent_database = "/usr/share/uap-core/regexes.yaml";
// Where geoipupdate (Debian's geoipupdate package) and older setups put MaxMind's free database.
constexpr const char* default_country_databases[]
    = { "/var/lib/GeoIP/GeoLite2-Country.mmdb", "/usr/share/GeoIP/GeoLite2-Country.mmdb" };

std::optional<std::string> parser_string(const char* name)
{
    try {
        // An empty string counts as absent here, so an empty registry value also falls back to the
        // default.
        if (auto key = registry_key_t::open_if_exists(HKEY_LOCAL_MACHINE, parser_key))
            if (auto value = key->find_string(name); value && !value->empty())
                return value;
    } catch (const std::exception&) {
        // A value of another type: the default serves.
    }
    return std::nullopt;
}

std::int64_t visit_gap_minutes()
{
    try {
        if (auto key = registry_key_t::open_if_exists(HKEY_LOCAL_MACHINE, parser_key))
            if (key->has_value("VisitGap"))
                return std::max<DWORD>(1, key->read_dword("VisitGap"));
    } catch (const std::exception&) {
        // Not a REG_DWORD: the default serves.
    }
    return 30;
}

std::optional<std::string> root_directory()
{
    try {
        // Unlike parser_string, an empty value is passed on as given.
        if (auto key = registry_key_t::open_if_exists(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer"))
            return key->find_string("RootDirectory");
    } catch (const std::exception&) {
        // A RootDirectory that is no string: the installed layout is looked at instead.
    }
    return std::nullopt;
}

// The robot list of the root directory, else of the installed layout beside this library.
robot_list_t load_robot_list(events_t& events)
{
    std::vector<fs::path> candidates;
    if (auto root = root_directory())
        candidates.push_back(fs::path(*root) / "robot_agents.txt");
    // The root directory's list, when there is one, is tried before this one beside the library.
    candidates.push_back(module().library_path().parent_path() / LOGPARSER_DATA_FROM_LIBRARY / "robot_agents.txt");
    std::string reason;
    for (auto const& candidate : candidates) {
        std::error_code error;
        // A missing candidate is passed over without a reason. A failed load records its reason,
        // and a later candidate that loads still wins.
        if (!fs::exists(candidate, error))
            continue;
        try {
            return robot_list_t::load(candidate);
        } catch (const std::exception& failure) {
            reason = failure.what();
        }
    }
    // Reached only when no candidate loaded. The reason is the last load failure, or empty when no
    // file existed. The empty list returned lets the run go on.
    events.warning("The robot list cannot be read" + (reason.empty() ? std::string() : " (" + reason + ")")
        + "; only the agent database tells robots.");
    return {};
}

} // namespace

audience_setup load_audience(events_t& events)
{
    audience_setup setup;
    setup.visit_gap_seconds = visit_gap_minutes() * 60;
    std::string path = parser_string("AgentDatabase").value_or(default_agent_database);
    // The database without rules is made only when it serves: its filters' tables are not free.
    std::optional<agent_database_t> database;
    try {
        database = agent_database_t::load(path);
    } catch (const std::exception& failure) {
        events.warning(std::string("The agent database cannot be read (") + failure.what()
            + "); browsers and operating systems are counted as \"Other\" and only the robot list tells robots.");
        // After the catch, database always holds a value, so the dereference below has one to
        // move.
        database = agent_database_t::none();
    }
    setup.agents
        = std::make_unique<shared_classifier_t>(agent_classifier_t(std::move(*database), load_robot_list(events)));
    return setup;
}

country_source load_countries(events_t& events)
{
    country_source source;
    std::optional<std::string> path = parser_string("CountryDatabase");
    if (!path) {
        // The default locations are tried only when the registry names none, and the first one
        // that exists is taken.
        for (const char* candidate : default_country_databases) {
            std::error_code error;
            if (fs::exists(candidate, error)) {
                path = candidate;
                break;
            }
        }
    }
    if (!path) {
        // This case sets the reason but fires no warning.
        source.missing = "none is installed";
        return source;
    }
    try {
        source.database = country_database_t::open(*path);
    } catch (const std::exception& failure) {
        // A failure to open keeps the exception text as the reason and also warns.
        source.missing = failure.what();
        events.warning(std::string("The country database cannot be read (") + failure.what()
            + "); the Countries section says how to get one.");
    }
    return source;
}

} // namespace logparser
