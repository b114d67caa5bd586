#include "file_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace xml::detail {

file_bytes_t read_file_bytes(const std::string& path)
{
    file_bytes_t result;
    if (path.empty()) {
        result.error = ENOENT;
        return result;
    }
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        result.error = errno;
        return result;
    }
    char buffer[65536];
    for (;;) {
        ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            result.error = errno;
            result.bytes.clear();
            break;
        }
        if (count == 0)
            break;
        result.bytes.append(buffer, static_cast<std::size_t>(count));
    }
    ::close(fd);
    return result;
}

} // namespace xml::detail

#include <random>

namespace xml::detail {

void write_file_atomically(const std::string& path, std::string_view bytes, write_failure_t fail)
{
    std::random_device random;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 16; ++attempt) {
        temporary = path + ".tmp-" + std::to_string(random());
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        fail(path, errno);
        return;
    }
    int error = 0;
    for (std::size_t written = 0; written < bytes.size() && error == 0;) {
        ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno != EINTR)
                error = errno;
            continue;
        }
        written += static_cast<std::size_t>(count);
    }
    if (error == 0 && ::fsync(fd) != 0)
        error = errno;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        fail(path, error);
    }
}

} // namespace xml::detail
