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

bool registry_store_named_by_environment()
{
    return environment("BRIMVALE_REGISTRY") != nullptr;
}

int registry_store_wait_ms()
{
    // Long enough for another process's whole write session, short enough that a stuck lock
    // ends in an error instead of a hang.
    constexpr long default_wait_ms = 30000;
    constexpr long longest_wait_ms = 600000;
    const char* text = environment("BRIMVALE_REGISTRY_WAIT_MS");
    if (!text)
        return default_wait_ms;
    char* end = nullptr;
    long wait = std::strtol(text, &end, 10);
    if (*end != '\0' || wait < 0 || wait > longest_wait_ms)
        return default_wait_ms;
    return static_cast<int>(wait);
}
