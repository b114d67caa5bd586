#include "common/locked_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t random_length = 6;
constexpr std::string_view random_letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

bool is_locked_folder_name(std::string_view name, std::string_view prefix)
{
    if (name.size() != prefix.size() + random_length || !name.starts_with(prefix))
        return false;
    for (char c : name.substr(prefix.size()))
        if (random_letters.find(c) == std::string_view::npos)
            return false;
    return true;
}

// The names inside an open folder, read through a descriptor of its own.
std::vector<std::string> names_in(int folder)
{
    std::vector<std::string> names;
    int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return names;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return names;
    }
    while (dirent* entry = ::readdir(entries)) {
        std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(entries);
    return names;
}

} // namespace

unique_fd make_locked_folder(int parent, const fs::path& parent_path, std::string_view prefix, std::string& name)
{
    std::random_device random;
    std::uniform_int_distribution<std::size_t> letter(0, random_letters.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = prefix;
        for (std::size_t i = 0; i < random_length; ++i)
            name += random_letters[letter(random)];
        if (::mkdirat(parent, name.c_str(), 0700) != 0) {
            if (errno == EEXIST)
                continue;
            throw fs::filesystem_error(
                "cannot create folder", parent_path / name, std::error_code(errno, std::generic_category()));
        }
        unique_fd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // A sweep of another run may take a new folder for a dead run's before it is locked, and
        // remove it: then the lock fails or holds a folder that is gone, and another name is tried.
        if (!folder || ::flock(folder.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat info { };
        if (::fstat(folder.get(), &info) == 0 && info.st_nlink > 0)
            return folder;
    }
    throw fs::filesystem_error("cannot create folder", parent_path / (std::string(prefix) + "XXXXXX"),
        std::make_error_code(std::errc::file_exists));
}

void sweep_unlocked_folders(int parent, std::string_view prefix) noexcept
{
    try {
        for (const std::string& name : names_in(parent)) {
            if (!is_locked_folder_name(name, prefix))
                continue;
            unique_fd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat info { };
            if (!folder || ::fstat(folder.get(), &info) != 0 || info.st_uid != ::geteuid())
                continue;
            // Held while it is removed, so that its maker, should it be alive after all, cannot
            // take it meanwhile.
            if (::flock(folder.get(), LOCK_EX | LOCK_NB) == 0)
                remove_tree_at(parent, name);
        }
    } catch (const std::exception&) {
        // Out of memory listing the folder: the next sweep tries again.
    }
}

bool remove_tree_at(int parent, const std::string& name) noexcept
{
    if (::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT)
        return true;
    if (errno != EISDIR && errno != EPERM)
        return false;
    unique_fd folder(::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        return false;
    bool removed = true;
    try {
        for (const std::string& inner : names_in(folder.get()))
            removed = remove_tree_at(folder.get(), inner) && removed;
    } catch (const std::exception&) {
        return false;
    }
    return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 && removed;
}
