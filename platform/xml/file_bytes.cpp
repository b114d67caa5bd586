#include "file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

} // namespace

file_bytes_t read_file_bytes(const std::string& path, std::size_t max_bytes)
{
    if (path.empty())
        return failed(ENOENT);
    // Opened without waiting (a FIFO without a writer would block the open itself), then
    // looked at through the descriptor, so what is read is what was looked at.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return failed(errno);
    struct closer {
        int fd;
        ~closer() { ::close(fd); }
    } close_at_end { fd };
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

} // namespace xml::detail
