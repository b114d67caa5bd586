#include "common/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>
#include <string>

#include "common/own_links.h"
#include "common/unique_fd.h"

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(int error, const fs::path& path)
{
    throw std::system_error(error, std::generic_category(), "cannot write " + path.string());
}

int write_all(int fd, std::string_view bytes) noexcept
{
    for (std::size_t written = 0; written < bytes.size();) {
        ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

// "NAME.tmp-" followed by digits only: a temporary name of a save of NAME.
bool is_temporary_name_of(std::string_view name, std::string_view prefix)
{
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
        return false;
    for (char c : name.substr(prefix.size()))
        if (c < '0' || c > '9')
            return false;
    return true;
}

constexpr std::size_t digits_max = 10; // a 32-bit random number in decimal

// What the temporary names of saves of `name` begin with: "NAME.tmp-", with NAME cut short
// (at a character boundary) where the whole would not fit the folder's name length, so that a
// target whose name fits can always be saved.
std::string temporary_prefix(int folder, const std::string& name)
{
    long name_max = ::fpathconf(folder, _PC_NAME_MAX);
    if (name_max <= 0)
        name_max = NAME_MAX;
    std::string prefix = name;
    std::size_t const room = static_cast<std::size_t>(name_max) - std::string_view(".tmp-").size() - digits_max;
    if (prefix.size() > room) {
        prefix.resize(room);
        // Not inside a UTF-8 sequence: drop continuation bytes and the lead byte they follow.
        while (!prefix.empty() && (static_cast<unsigned char>(prefix.back()) & 0xC0) == 0x80)
            prefix.pop_back();
        if (!prefix.empty() && (static_cast<unsigned char>(prefix.back()) & 0x80))
            prefix.pop_back();
    }
    return prefix + ".tmp-";
}

// Removes what saves that were killed left in the folder: regular files of this user named
// "<prefix><digits>". Nothing else is touched, and a name that cannot be removed is left.
void remove_stale_temporaries(int folder_fd, const std::string& prefix)
{
    int listing_fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0)
        return;
    DIR* folder = ::fdopendir(listing_fd);
    if (!folder) {
        ::close(listing_fd);
        return;
    }
    while (dirent* entry = ::readdir(folder)) {
        if (!is_temporary_name_of(entry->d_name, prefix))
            continue;
        struct stat found { };
        if (::fstatat(folder_fd, entry->d_name, &found, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(found.st_mode)
            && found.st_uid == ::geteuid())
            ::unlinkat(folder_fd, entry->d_name, 0);
    }
    ::closedir(folder);
}

std::string temporary_name(const std::string& prefix, std::random_device& random)
{
    return prefix + std::to_string(random());
}

// Gives the unnamed file open at `fd` a fresh temporary name in the folder.
int link_unnamed(int fd, int folder, const std::string& prefix, std::string& named)
{
    std::random_device random;
    std::string const self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        named = temporary_name(prefix, random);
        if (::linkat(AT_FDCWD, self.c_str(), folder, named.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return 0;
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

} // namespace

not_a_regular_file::not_a_regular_file(int error, const std::filesystem::path& path)
    : std::system_error(error, std::generic_category(), "cannot write " + path.string() + ": not a regular file")
{
}

not_a_regular_file::~not_a_regular_file() = default;

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes)
{
    // The name finally replaced, inside its opened folder; everything below works relative to
    // that folder, so nothing is looked up by path again after the links were checked.
    final_name_t const final = [&] {
        try {
            return follow_own_links(path);
        } catch (const std::filesystem::filesystem_error& error) {
            fail(error.code().value(), path);
        }
    }();
    int const folder = final.folder.get();
    std::string const& name = final.name;

    // The target's permission bits, when it exists; they are given to the new file before it
    // takes the target's place, so the file is never readable by more people than before.
    struct stat target { };
    bool replaces = true;
    if (::fstatat(folder, name.c_str(), &target, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT || final.through_link) // a link to nothing is refused
            fail(errno, path);
        replaces = false;
    } else if (!S_ISREG(target.st_mode)) {
        throw not_a_regular_file(S_ISDIR(target.st_mode) ? EISDIR : EINVAL, path);
    }
    std::string const prefix = temporary_prefix(folder, name);
    remove_stale_temporaries(folder, prefix);

    mode_t const mode = replaces ? 0600 : 0666;
    bool unnamed = true;
    unique_fd out(::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    std::string temporary;
    if (!out && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files on this file system: a named one from the start.
        unnamed = false;
        std::random_device random;
        for (int attempt = 0; !out && attempt < 16; ++attempt) {
            temporary = temporary_name(prefix, random);
            out = make_new_file_at(folder, temporary, mode);
            if (!out && errno != EEXIST)
                break;
        }
    }
    if (!out)
        fail(errno, path);

    int error = write_all(out.get(), bytes);
    if (error == 0 && replaces && ::fchmod(out.get(), target.st_mode & 07777) != 0)
        error = errno;
    if (error == 0 && ::fsync(out.get()) != 0)
        error = errno;
    if (error == 0 && unnamed)
        error = link_unnamed(out.get(), folder, prefix, temporary);
    if (error == 0 && !unnamed && out.close() != 0)
        error = errno;
    if (error == 0 && ::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        error = errno;
        // Another save of the same file took the name for a stale one and removed it: name the
        // unnamed file again (once) and rename that.
        if (error == ENOENT && unnamed && link_unnamed(out.get(), folder, prefix, temporary) == 0)
            error = ::renameat(folder, temporary.c_str(), folder, name.c_str()) == 0 ? 0 : errno;
    }
    if (error != 0) {
        if (!temporary.empty())
            ::unlinkat(folder, temporary.c_str(), 0);
        fail(error, path);
    }
    // Makes the rename durable; a file system that cannot sync folders is no failure.
    if (::fsync(folder) != 0 && errno != EINVAL)
        fail(errno, path);
}
