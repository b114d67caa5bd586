#include "reading/line_reader.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <stdexcept>
#include <string>
#include <vector>

namespace logparser {

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, const std::string& reason)
{
    throw std::runtime_error(path.string() + ": " + reason);
}

} // namespace

line_reader_t::line_reader_t()
    : buffer(std::make_unique_for_overwrite<char[]>(capacity)) // filled by each read before use
{
}

line_reader_t::~line_reader_t()
{
    close_plain();
    close_gzip();
}

void line_reader_t::open_plain(const std::filesystem::path& path)
{
    close_plain();
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(path, std::strerror(errno));
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    kept = 0;
    skipping = false;
}

std::size_t line_reader_t::read_at(const std::filesystem::path& path, std::uint64_t position, std::size_t bytes)
{
    for (;;) {
        ssize_t got = ::pread(fd, buffer.get() + kept, bytes, static_cast<off_t>(position));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            fail(path, std::strerror(errno));
    }
}

void line_reader_t::close_plain() noexcept
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

void line_reader_t::open_gzip(const std::filesystem::path& path)
{
    close_gzip();
    gzFile file = gzopen(path.c_str(), "rb");
    if (!file)
        fail(path, errno ? std::strerror(errno) : "cannot open the compressed file");
    gzbuffer(file, 256 * 1024);
    gzip = file;
    kept = 0;
    skipping = false;
}

std::size_t line_reader_t::read_gzip_block(const std::filesystem::path& path, std::size_t bytes)
{
    int got = gzread(static_cast<gzFile>(gzip), buffer.get() + kept, static_cast<unsigned>(bytes));
    if (got < 0) {
        int code = 0;
        const char* reason = gzerror(static_cast<gzFile>(gzip), &code);
        fail(path, reason ? reason : "damaged compressed data");
    }
    return static_cast<std::size_t>(got);
}

std::uint64_t line_reader_t::gzip_offset() const noexcept
{
    z_off_t offset = gzoffset(static_cast<gzFile>(gzip));
    return offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
}

void line_reader_t::close_gzip() noexcept
{
    if (gzip)
        gzclose(static_cast<gzFile>(gzip));
    gzip = nullptr;
}

std::string line_reader_t::head(const std::filesystem::path& path, bool compressed, std::size_t bytes)
{
    std::string text(bytes, '\0');
    std::size_t got = 0;
    if (compressed) {
        gzFile file = gzopen(path.c_str(), "rb");
        if (!file)
            fail(path, std::strerror(errno));
        int read = gzread(file, text.data(), static_cast<unsigned>(bytes));
        gzclose(file);
        if (read < 0)
            fail(path, "damaged compressed data");
        got = static_cast<std::size_t>(read);
    } else {
        int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            fail(path, std::strerror(errno));
        ssize_t read = ::pread(fd, text.data(), bytes, 0);
        int error = errno;
        ::close(fd);
        if (read < 0)
            fail(path, std::strerror(error));
        got = static_cast<std::size_t>(read);
    }
    text.resize(got);
    // A file shorter than asked is whole: its last line counts even without a line end.
    if (got < bytes && !text.empty() && text.back() != '\n')
        text.push_back('\n');
    return text;
}

std::vector<std::uint64_t> split_points(const std::filesystem::path& path, std::uint64_t size, unsigned parts)
{
    std::vector<std::uint64_t> points { 0 };
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail(path, std::strerror(errno));
    char window[4096];
    for (unsigned part = 1; part < parts; ++part) {
        std::uint64_t at = std::max(points.back(), size * part / parts);
        // The next range starts after the first line end at or after `at`.
        for (;;) {
            ssize_t got = ::pread(fd, window, sizeof window, static_cast<off_t>(at));
            if (got <= 0) {
                at = size;
                break;
            }
            auto newline = static_cast<const char*>(std::memchr(window, '\n', static_cast<std::size_t>(got)));
            if (newline) {
                at += static_cast<std::uint64_t>(newline - window) + 1;
                break;
            }
            at += static_cast<std::uint64_t>(got);
        }
        points.push_back(std::min(at, size));
    }
    ::close(fd);
    points.push_back(size);
    return points;
}

} // namespace logparser
