#include "file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace xml::detail {

namespace {

file_bytes_t failed(int error)
{
    file_bytes_t result;
    result.error = error;
    result.failure = std::strerror(error);
    return result;
}

file_bytes_t refused(std::string failure)
{
    file_bytes_t result;
    result.failure = std::move(failure);
    return result;
}

std::string too_large(std::size_t max_bytes)
{
    return "the file is larger than " + std::to_string(max_bytes / (1024 * 1024))
        + " MiB, the most a document may have";
}

struct closer {
    int fd;
    ~closer() { ::close(fd); }
};

// Looks at the file through the descriptor, so what is read is what was looked at.
file_bytes_t read_opened(int fd, std::size_t max_bytes)
{
    struct stat info { };
    if (::fstat(fd, &info) != 0)
        return failed(errno);
    if (!S_ISREG(info.st_mode))
        return refused("not a regular file");
    if (static_cast<unsigned long long>(info.st_size) > max_bytes)
        return refused(too_large(max_bytes));

    file_bytes_t result;
    result.bytes.reserve(static_cast<std::size_t>(info.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return failed(errno);
        }
        if (count == 0)
            break;
        // The file may grow while it is read.
        if (result.bytes.size() + static_cast<std::size_t>(count) > max_bytes)
            return refused(too_large(max_bytes));
        result.bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return result;
}

// Opened without waiting (a FIFO without a writer would block the open itself); -1 and errno
// on failure.
int open_for_reading(const std::string& path)
{
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

} // namespace

bool lies_inside(const std::string& resolved_path, const std::string& folder)
{
    if (folder.empty() || folder.front() != '/')
        return false;
    if (folder == "/")
        return true;
    return resolved_path.size() > folder.size() && resolved_path.compare(0, folder.size(), folder) == 0
        && resolved_path[folder.size()] == '/';
}

file_bytes_t read_file_bytes(const std::string& path, std::size_t max_bytes)
{
    int fd = open_for_reading(path);
    if (fd < 0)
        return failed(errno);
    closer close_at_end { fd };
    return read_opened(fd, max_bytes);
}

file_bytes_t read_file_bytes_inside(const std::string& path, const std::string& folder, std::size_t max_bytes)
{
    int fd = open_for_reading(path);
    if (fd < 0)
        return failed(errno);
    closer close_at_end { fd };
    // The kernel's own name for what the descriptor holds: every link resolved.
    char resolved[PATH_MAX + 1];
    ssize_t length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), resolved, PATH_MAX);
    if (length < 0)
        return refused("where the file lies cannot be told (" + std::string(std::strerror(errno)) + ")");
    if (!lies_inside(std::string(resolved, static_cast<std::size_t>(length)), folder))
        return refused("it lies outside the folder " + folder);
    return read_opened(fd, max_bytes);
}

} // namespace xml::detail
