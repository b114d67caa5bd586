// The user's private temporary and scratch folders.
#include "platform/shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>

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
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0)
        throw fs::filesystem_error("cannot examine folder", folder, std::error_code(errno, std::generic_category()));
    if (S_ISLNK(info.st_mode))
        refuse(folder, "folder is a symbolic link", std::errc::too_many_symbolic_link_levels);
    if (!S_ISDIR(info.st_mode))
        refuse(folder, "not a folder", std::errc::not_a_directory);
    if (info.st_uid != ::geteuid())
        refuse(folder, "folder belongs to another user", std::errc::permission_denied);
}

} // namespace

fs::path temp_folder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        fs::path folder(runtime);
        ensure_private_folder(folder);
        return folder;
    }
    const char* system_temp = std::getenv("TMPDIR");
    fs::path folder = fs::path(system_temp && *system_temp ? system_temp : "/tmp")
        / ("brimvale-" + std::to_string(::geteuid()));
    ensure_private_folder(folder);
    return folder;
}

fs::path scratch_folder()
{
    fs::path folder = temp_folder() / "quorvik.tmp";
    ensure_private_folder(folder);
    return folder;
}

fs::path make_run_folder(std::string_view prefix)
{
    std::string pattern = (scratch_folder() / prefix).string() + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        throw fs::filesystem_error("cannot create run folder", fs::path(pattern),
                                   std::error_code(errno, std::generic_category()));
    return fs::path(pattern);
}

} // namespace brimvale
