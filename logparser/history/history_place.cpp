/*
 * Decides whether a run keeps history and where its SQLite store lies. The registry switch is read
 * first; when it is on or says nothing, the file is named after the import options' history name,
 * or else after a hash of the run's resolved log patterns, inside a data folder chosen from the
 * environment.
 */
#include "history/history_place.h"

#include <cstdio>
#include <cstdlib>

#include "platform/registry_key.h"
#include "stats/text_table.h"

namespace logparser {

namespace fs = std::filesystem;

namespace {

// The registry's word on history: on, off, or nothing said (on).
std::optional<bool> registry_switch()
{
    // Any exception while reading the value, not only a wrong type, counts as nothing said, so
    // history stays on.
    try {
        if (auto key = registry_key_t::open_if_exists(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer\\Parser"))
            if (key->has_value("History"))
                return key->read_dword("History") != 0;
    } catch (const std::exception&) {
        // Not a REG_DWORD: as if nothing were said.
    }
    return std::nullopt;
}

} // namespace

fs::path history_folder()
{
    const char* data_home = std::getenv("XDG_DATA_HOME");
    fs::path base;
    // Only an absolute XDG_DATA_HOME is taken; a relative or empty one falls back to HOME, then to
    // the temporary folder.
    if (data_home && *data_home == '/')
        base = data_home;
    else if (const char* home = std::getenv("HOME"); home && *home)
        base = fs::path(home) / ".local/share";
    else
        base = fs::temp_directory_path();
    return base / "brimvale" / "history";
}

std::optional<fs::path> history_store_path(const import_settings& import, const fs::path& work_dir)
{
    auto switched = registry_switch();
    // Only an explicit 0 switches history off: an empty optional compares unequal to false.
    if (switched == false)
        return std::nullopt;
    if (!import.history.empty())
        return history_folder() / (import.history + ".sqlite");
    std::string sources;
    // Patterns keep their order and each ends with a newline, so reordering them changes the
    // hashed text and thus the name.
    for (auto const& pattern : import.log_files) {
        fs::path resolved
            = fs::path(pattern).is_absolute() || work_dir.empty() ? fs::path(pattern) : work_dir / pattern;
        sources += resolved.lexically_normal().string();
        sources += '\n';
    }
    // "logs-", 16 hex digits, ".sqlite" and the terminator take 29 of the 32 bytes.
    char name[32];
    std::snprintf(name, sizeof name, "logs-%016llx.sqlite", static_cast<unsigned long long>(text_hash(sources)));
    return history_folder() / name;
}

} // namespace logparser
