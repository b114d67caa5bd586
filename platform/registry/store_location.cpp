// Where the user's own files of this system live.
#include "registry/store_location.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// An environment value that is set and not empty.
const char* environment(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

std::filesystem::path home_folder()
{
    if (const char* home = environment("HOME"))
        return home;
    if (const passwd* user = getpwuid(geteuid()); user && user->pw_dir)
        return user->pw_dir;
    return "/";
}

} // namespace

std::filesystem::path user_config_folder()
{
    // Only an absolute XDG_CONFIG_HOME counts; a relative one is to be ignored.
    if (const char* config = environment("XDG_CONFIG_HOME"); config && *config == '/')
        return std::filesystem::path(config) / "brimvale";
    return home_folder() / ".config" / "brimvale";
}

std::filesystem::path registry_store_file()
{
    if (const char* file = environment("BRIMVALE_REGISTRY"))
        return file;
    return user_config_folder() / "registry.db";
}
