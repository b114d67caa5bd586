#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <string>
#include <system_error>

namespace {

// Closes a descriptor when the scope ends, unless it was closed on purpose.
class fd_t {
public:
    explicit fd_t(int fd) noexcept : fd(fd) { }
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

// Makes a rename in `folder` durable; a file system that cannot sync folders is no failure.
int sync_folder(const std::filesystem::path& folder) noexcept
{
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error;
}

} // namespace

void write_file_atomically(const std::filesystem::path& path, std::string_view bytes)
{
    // The target's permission bits, when it exists; they are given to the new file before it
    // takes the target's place, so the file is never readable by more people than before.
    struct stat target {};
    bool replaces = ::stat(path.c_str(), &target) == 0;
    if (!replaces && errno != ENOENT)
        fail(errno, path);

    std::random_device random;
    std::filesystem::path temporary;
    int raw = -1;
    for (int attempt = 0; raw < 0 && attempt < 16; ++attempt) {
        temporary = path;
        temporary += ".tmp-" + std::to_string(random());
        raw = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, replaces ? 0600 : 0666);
        if (raw < 0 && errno != EEXIST)
            break;
    }
    if (raw < 0)
        fail(errno, path);
    fd_t file(raw);

    int error = write_all(file.get(), bytes);
    if (error == 0 && replaces && ::fchmod(file.get(), target.st_mode & 07777) != 0)
        error = errno;
    if (error == 0 && ::fsync(file.get()) != 0)
        error = errno;
    if (file.close() != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        fail(error, path);
    }
    if (int sync_error = sync_folder(path.parent_path()); sync_error != 0)
        fail(sync_error, path);
}
