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

unique_fd open_file(const std::filesystem::path& path)
{
    unique_fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file)
        fail(path, std::strerror(errno));
    return file;
}

} // namespace

void line_reader_t::gzip_close::operator()(gzFile_s* file) const noexcept
{
    gzclose(file);
}

line_reader_t::line_reader_t(std::size_t block_bytes)
    : capacity(std::max<std::size_t>(block_bytes, 2))
    , buffer(std::make_unique_for_overwrite<char[]>(capacity)) // filled by each read before use
{
}

void line_reader_t::open_plain(const std::filesystem::path& path)
{
    fd = open_file(path);
    ::posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    kept = 0;
    skipping = false;
}

std::size_t line_reader_t::read_at(const std::filesystem::path& path, std::uint64_t position, std::size_t bytes)
{
    for (;;) {
        ssize_t got = ::pread(fd.get(), buffer.get() + kept, bytes, static_cast<off_t>(position));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            fail(path, std::strerror(errno));
    }
}

void line_reader_t::open_gzip(const std::filesystem::path& path)
{
    gzip.reset(gzopen(path.c_str(), "rb"));
    if (!gzip)
        fail(path, errno ? std::strerror(errno) : "cannot open the compressed file");
    gzbuffer(gzip.get(), 256 * 1024);
    kept = 0;
    skipping = false;
}

std::size_t line_reader_t::read_gzip_block(const std::filesystem::path& path, std::size_t bytes)
{
    int got = gzread(gzip.get(), buffer.get() + kept, static_cast<unsigned>(bytes));
    if (got < 0) {
        int code = 0;
        const char* reason = gzerror(gzip.get(), &code);
        fail(path, reason ? reason : "damaged compressed data");
    }
    return static_cast<std::size_t>(got);
}

std::uint64_t line_reader_t::gzip_offset() const noexcept
{
    z_off_t offset = gzoffset(gzip.get());
    return offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
}

std::string line_reader_t::head(const std::filesystem::path& path, bool compressed, std::size_t bytes)
{
    std::string text(bytes, '\0');
    std::size_t got = 0;
    if (compressed) {
        std::unique_ptr<gzFile_s, gzip_close> file(gzopen(path.c_str(), "rb"));
        if (!file)
            fail(path, std::strerror(errno));
        int read = gzread(file.get(), text.data(), static_cast<unsigned>(bytes));
        if (read < 0)
            fail(path, "damaged compressed data");
        got = static_cast<std::size_t>(read);
    } else {
        unique_fd file = open_file(path);
        ssize_t read = ::pread(file.get(), text.data(), bytes, 0);
        if (read < 0)
            fail(path, std::strerror(errno));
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
    unique_fd file = open_file(path);
    char window[4096];
    for (unsigned part = 1; part < parts; ++part) {
        std::uint64_t at = std::max(points.back(), size * part / parts);
        // The next range starts after the first line end at or after `at`.
        for (;;) {
            ssize_t got = ::pread(file.get(), window, sizeof window, static_cast<off_t>(at));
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
    points.push_back(size);
    return points;
}

} // namespace logparser
