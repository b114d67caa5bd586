// The words for failures of the registry store as a whole.
#include "platform/registry_failure.h"

#include <filesystem>
#include <system_error>

#include "registry/store_location.h"

// Returns an empty string when the path has no folder part or its folder exists. A failed check
// counts as a missing folder, since is_directory here reports errors through the ignored code
// instead of throwing.
std::string registry_store_missing_folder()
{
    auto const file = registry_store_file();
    auto const folder = file.parent_path();
    std::error_code ignored;
    if (folder.empty() || std::filesystem::is_directory(folder, ignored))
        return {};
    return "the folder " + folder.string() + " of the registry store " + file.string() + " does not exist"
        + (registry_store_named_by_environment()
                ? " (BRIMVALE_REGISTRY names the store; create the folder or name another file)"
                : "");
}

// Any code not listed gives an empty string, so callers can tell when there is no store-specific
// sentence. Each text names the store file as it is named at the moment of the call.
std::string registry_store_failure(LONG code)
{
    auto const file = registry_store_file();
    auto const store = "the registry store " + file.string();
    switch (code) {
    case ERROR_PATH_NOT_FOUND:
        // A missing folder is the likelier cause of this code, so its own sentence is preferred to
        // the general one.
        if (auto missing = registry_store_missing_folder(); !missing.empty())
            return missing;
        return store + " cannot be opened";
    case ERROR_BADDB:
        return store + " is damaged or not a registry store";
    case ERROR_ACCESS_DENIED:
        return store + " may not be written";
    case ERROR_BUSY:
        // The wait is read again here, so it names the limit that applies now.
        return store + " is locked by another process for longer than " + std::to_string(registry_store_wait_ms())
            + " ms";
    case ERROR_CANTOPEN:
        return store + " cannot be opened";
    case ERROR_CANTREAD:
        return store + " could not be read";
    case ERROR_CANTWRITE:
        return store + " could not be written";
    case ERROR_OUTOFMEMORY:
        return store + " could not be read: out of memory";
    default:
        return {};
    }
}
