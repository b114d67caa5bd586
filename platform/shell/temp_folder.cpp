// The user's private temporary and scratch folders.
#include "platform/shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <system_error>

#include "common/debug_stream.h"
#include "common/locked_folder.h"
#include "common/own_links.h"
#include "common/run_files.h"

namespace fs = std::filesystem;

namespace brimvale {
namespace {

[[noreturn]] void refuse(const fs::path& folder, const char* what, std::errc code)
{
    throw fs::filesystem_error(what, folder, std::make_error_code(code));
}

// Makes `folder` with mode 0700 unless it exists, then checks that it is a real folder of ours.
void ensure_private_folder(const fs::path& folder)
{
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw fs::filesystem_error("cannot create folder", folder, std::error_code(errno, std::generic_category()));
    struct stat info { };
    if (::lstat(folder.c_str(), &info) != 0)
        throw fs::filesystem_error("cannot examine folder", folder, std::error_code(errno, std::generic_category()));
    if (S_ISLNK(info.st_mode))
        refuse(folder, "folder is a symbolic link", std::errc::too_many_symbolic_link_levels);
    if (!S_ISDIR(info.st_mode))
        refuse(folder, "not a folder", std::errc::not_a_directory);
    if (info.st_uid != ::geteuid())
        refuse(folder, "folder belongs to another user", std::errc::permission_denied);
}

fs::path environment_folder(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value ? fs::path(value) : fs::path();
}

// Where the temporary folder goes when the shared one is taken: the user's cache folder, which
// nobody else can take first, and which stays the same from run to run, so that runs still find
// each other's leftovers.
fs::path cache_fallback()
{
    fs::path cache = environment_folder("XDG_CACHE_HOME");
    if (cache.empty()) {
        fs::path home = environment_folder("HOME");
        if (home.empty())
            throw fs::filesystem_error(
                "no home folder for the cache folder", std::make_error_code(std::errc::no_such_file_or_directory));
        cache = home / ".cache";
    }
    fs::create_directories(cache);
    fs::path folder = cache / "brimvale";
    ensure_private_folder(folder);
    return folder;
}

// Says once per process and folder that the shared temporary folder was refused.
void tell_fallback(const fs::path& refused, const char* reason, const fs::path& used)
{
    static std::mutex told_mutex;
    static std::set<fs::path> told;
    std::lock_guard guard(told_mutex);
    if (!told.insert(refused).second)
        return;
    const std::string line
        = "temporary folder " + refused.string() + " refused (" + reason + "); using " + used.string() + " instead\n";
    OutputDebugStringA(line.c_str());
}

} // namespace

fs::path temp_folder()
{
    if (fs::path runtime = environment_folder("XDG_RUNTIME_DIR"); !runtime.empty()) {
        ensure_private_folder(runtime);
        return runtime;
    }
    fs::path system_temp = environment_folder("TMPDIR");
    fs::path folder
        = (system_temp.empty() ? fs::path("/tmp") : system_temp) / ("brimvale-" + std::to_string(::geteuid()));
    try {
        ensure_private_folder(folder);
        return folder;
    } catch (const fs::filesystem_error& refused) {
        // Anyone can make the name first in a shared temporary folder; that must not stop the
        // user's runs.
        const std::errc code = static_cast<std::errc>(refused.code().value());
        if (code != std::errc::too_many_symbolic_link_levels && code != std::errc::not_a_directory
            && code != std::errc::permission_denied)
            throw;
        fs::path fallback = cache_fallback();
        tell_fallback(folder,
            code == std::errc::too_many_symbolic_link_levels ? "a symbolic link"
                : code == std::errc::not_a_directory         ? "not a folder"
                                                             : "another user's, or not ours to make",
            fallback);
        return fallback;
    }
}

fs::path scratch_folder()
{
    fs::path folder = temp_folder() / "quorvik.tmp";
    ensure_private_folder(folder);
    return folder;
}

fs::path make_run_folder(std::string_view prefix)
{
    const fs::path scratch = scratch_folder();
    unique_fd folder = open_folder(scratch);
    // Runs that were killed or crashed left their folders; nobody holds their locks any more.
    sweep_unlocked_folders(folder.get(), prefix);
    std::string name;
    unique_fd lock = make_locked_folder(folder.get(), scratch, prefix, name);
    run_files::add(scratch / name, std::move(lock));
    return scratch / name;
}

} // namespace brimvale
