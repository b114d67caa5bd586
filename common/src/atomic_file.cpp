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

namespace {

// Closes a descriptor when the scope ends, unless it was closed on purpose.
class fd_t {
public:
    explicit fd_t(int fd) noexcept
        : fd(fd)
    {
    }
    fd_t(const fd_t&) = delete;
    fd_t& operator=(const fd_t&) = delete;
    ~fd_t()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int get() const noexcept { return fd; }
    int close() noexcept
    {
        int result = ::close(fd);
        fd = -1;
        return result;
    }

private:
    int fd { -1 };
};

[[noreturn]] void fail(int error, const std::filesystem::path& path)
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

std::filesystem::path folder_of(const std::filesystem::path& path)
{
    return path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
}

// Makes a rename in `folder` durable; a file system that cannot sync folders is no failure.
int sync_folder(const std::filesystem::path& folder) noexcept
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error;
}

// The file a save replaces: the target itself, or the file its symbolic links finally name.
// Throws for a target that exists and is not a regular file, and for a link to nothing.
std::filesystem::path file_to_replace(const std::filesystem::path& path, struct stat& target, bool& exists)
{
    struct stat own { };
    if (::lstat(path.c_str(), &own) != 0) {
        if (errno != ENOENT)
            fail(errno, path);
        exists = false;
        return path;
    }
    std::filesystem::path file = path;
    if (S_ISLNK(own.st_mode)) {
        char* resolved = ::realpath(path.c_str(), nullptr);
        if (!resolved)
            fail(errno, path); // ENOENT: the link points to nothing
        file = resolved;
        std::free(resolved);
        if (::stat(file.c_str(), &own) != 0)
            fail(errno, path);
    }
    if (!S_ISREG(own.st_mode))
        throw not_a_regular_file(S_ISDIR(own.st_mode) ? EISDIR : EINVAL, path);
    target = own;
    exists = true;
    return file;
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

// Removes what saves of `file` that were killed left in its folder: regular files of this user
// named "NAME.tmp-<digits>". Nothing else is touched, and a name that cannot be removed is left.
void remove_stale_temporaries(const std::filesystem::path& file)
{
    std::string const prefix = file.filename().string() + ".tmp-";
    int folder_fd = ::open(folder_of(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder_fd < 0)
        return;
    DIR* folder = ::fdopendir(folder_fd);
    if (!folder) {
        ::close(folder_fd);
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

std::filesystem::path temporary_name(const std::filesystem::path& file, std::random_device& random)
{
    std::filesystem::path name = file;
    name += ".tmp-" + std::to_string(random());
    return name;
}

// Gives the unnamed file open at `fd` a fresh temporary name beside `file`.
int link_unnamed(int fd, const std::filesystem::path& file, std::filesystem::path& named)
{
    std::random_device random;
    std::string const self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 16; ++attempt) {
        named = temporary_name(file, random);
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, named.c_str(), AT_SYMLINK_FOLLOW) == 0)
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
    // The target's permission bits, when it exists; they are given to the new file before it
    // takes the target's place, so the file is never readable by more people than before.
    struct stat target { };
    bool replaces = false;
    std::filesystem::path const file = file_to_replace(path, target, replaces);
    remove_stale_temporaries(file);

    mode_t const mode = replaces ? 0600 : 0666;
    bool unnamed = true;
    int raw = ::open(folder_of(file).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    std::filesystem::path temporary;
    if (raw < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files on this file system: a named one from the start.
        unnamed = false;
        std::random_device random;
        for (int attempt = 0; raw < 0 && attempt < 16; ++attempt) {
            temporary = temporary_name(file, random);
            raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (raw < 0 && errno != EEXIST)
                break;
        }
    }
    if (raw < 0)
        fail(errno, path);
    fd_t out(raw);

    int error = write_all(out.get(), bytes);
    if (error == 0 && replaces && ::fchmod(out.get(), target.st_mode & 07777) != 0)
        error = errno;
    if (error == 0 && ::fsync(out.get()) != 0)
        error = errno;
    if (error == 0 && unnamed)
        error = link_unnamed(out.get(), file, temporary);
    if (error == 0 && !unnamed && out.close() != 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), file.c_str()) != 0) {
        error = errno;
        // Another save of the same file took the name for a stale one and removed it: name the
        // unnamed file again (once) and rename that.
        if (error == ENOENT && unnamed && link_unnamed(out.get(), file, temporary) == 0)
            error = ::rename(temporary.c_str(), file.c_str()) == 0 ? 0 : errno;
    }
    if (error != 0) {
        if (!temporary.empty())
            ::unlink(temporary.c_str());
        fail(error, path);
    }
    if (int sync_error = sync_folder(folder_of(file)); sync_error != 0)
        fail(sync_error, path);
}
