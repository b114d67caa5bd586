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
