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

// zlib reads from a descriptor's offset and closes the descriptor it is given: give it a
// duplicate, moved to the start. The duplicate shares the offset, which is fine since one reader
// at a time reads a compressed file (it is never cut into ranges); plain reads use pread.
unique_fd gzip_descriptor(const log_source& source)
{
    int fd = source.file->get();
    if (::lseek(fd, 0, SEEK_SET) < 0)
        fail(source.path, std::strerror(errno));
    unique_fd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy)
        fail(source.path, std::strerror(errno));
    return copy;
}

// Why zlib stopped, in words. zlib puts its name for the file first ("<fd:7>: "), which names
// nothing to the user; the caller names the file.
std::string gzip_failure(gzFile_s* file)
{
    int code = Z_OK;
    const char* text = gzerror(file, &code);
    std::string reason = text ? text : "";
    if (reason.starts_with("<fd:"))
        if (auto colon = reason.find(": "); colon != std::string::npos)
            reason.erase(0, colon + 2);
    if (code == Z_ERRNO)
        return reason;
    return reason.empty() ? "damaged compressed data" : "damaged compressed data (" + reason + ")";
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

void line_reader_t::start() noexcept
{
    kept = 0;
    skipping = false;
}

std::size_t line_reader_t::read_at(const log_source& source, std::uint64_t position, std::size_t bytes)
{
    for (;;) {
        ssize_t got = ::pread(source.file->get(), buffer.get() + kept, bytes, static_cast<off_t>(position));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            fail(source.path, std::strerror(errno));
    }
}

void line_reader_t::open_gzip(const log_source& source)
{
    unique_fd fd = gzip_descriptor(source);
    gzip.reset(gzdopen(fd.get(), "rb"));
    if (!gzip)
        fail(source.path, "cannot open the compressed file");
    fd.release(); // zlib closes it
    gzbuffer(gzip.get(), 256 * 1024);
    start();
}

std::size_t line_reader_t::read_gzip_block(const log_source& source, std::size_t bytes)
{
    int got = gzread(gzip.get(), buffer.get() + kept, static_cast<unsigned>(bytes));
    // zlib ends a stream cut short like a whole one, without an error, and only says why when
    // asked: "unexpected end of file".
    int code = Z_OK;
    gzerror(gzip.get(), &code);
    if (got < 0 || (got == 0 && code != Z_OK))
        fail(source.path, gzip_failure(gzip.get()));
    return static_cast<std::size_t>(got);
}

std::uint64_t line_reader_t::gzip_offset() const noexcept
{
    z_off_t offset = gzoffset(gzip.get());
    return offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
}

std::string line_reader_t::head(const log_source& source, std::size_t bytes)
{
    std::string text(bytes, '\0');
    std::size_t got = 0;
    if (source.compressed) {
        unique_fd fd = gzip_descriptor(source);
        std::unique_ptr<gzFile_s, gzip_close> file(gzdopen(fd.get(), "rb"));
        if (!file)
            fail(source.path, "cannot open the compressed file");
        fd.release(); // zlib closes it
        int read = gzread(file.get(), text.data(), static_cast<unsigned>(bytes));
        if (read < 0)
            fail(source.path, gzip_failure(file.get()));
        got = static_cast<std::size_t>(read);
    } else {
        ssize_t read = ::pread(source.file->get(), text.data(), std::min<std::uint64_t>(bytes, source.size), 0);
        if (read < 0)
            fail(source.path, std::strerror(errno));
        got = static_cast<std::size_t>(read);
    }
    text.resize(got);
    // A file shorter than asked is whole: its last line counts even without a line end.
    if (got < bytes && !text.empty() && text.back() != '\n')
        text.push_back('\n');
    return text;
}

std::vector<std::uint64_t> split_points(const log_source& source, unsigned parts)
{
    const std::uint64_t size = source.size;
    std::vector<std::uint64_t> points { 0 };
    char window[4096];
    for (unsigned part = 1; part < parts; ++part) {
        std::uint64_t at = std::max(points.back(), size * part / parts);
        // The next range starts after the first line end at or after `at`.
        for (;;) {
            ssize_t got = ::pread(source.file->get(), window, sizeof window, static_cast<off_t>(at));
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
