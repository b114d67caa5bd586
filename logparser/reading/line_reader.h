// Reads the lines of a log file in large blocks, a byte range of a plain file or a whole gzip
// stream, through the descriptor the file was opened with when listed, and hands each line (without its line end) to a
// callback. Nothing is read line by line from the system and nothing is allocated per line: lines are views into the
// block.
//
// A line longer than the block (binary junk without line ends) is handed over once, cut at the
// block's length and marked as cut; the rest of it is skipped. Reading stops early when `stop`
// becomes true.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "reading/log_sources.h"

struct gzFile_s;

namespace logparser {

struct read_control {
    std::atomic<std::uint64_t>& bytes_read; // file bytes consumed (compressed bytes for gzip)
    const std::atomic<bool>& stop;
};

// How a line reached its sink: whole, or cut at the block's length because it is longer.
enum class line_end { whole, cut };

class line_reader_t {
public:
    static constexpr std::size_t default_block_bytes = 1 << 20;

    // `block_bytes` is the size of each read and the longest line handed over whole.
    explicit line_reader_t(std::size_t block_bytes = default_block_bytes);
    line_reader_t(const line_reader_t&) = delete;
    line_reader_t& operator=(const line_reader_t&) = delete;

    std::size_t block_bytes() const noexcept { return capacity; }

    // The lines that begin in [begin, end) of a plain file. Throws std::runtime_error
    // "<path>: <reason>" when the file cannot be read.
    template <class Sink>
    void read_plain(
        const log_source& source, std::uint64_t begin, std::uint64_t end, read_control& control, Sink&& sink)
    {
        start();
        std::uint64_t position = begin;
        while (position < end && !control.stop.load(std::memory_order_relaxed)) {
            std::size_t room = capacity - kept;
            std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(room, end - position));
            std::size_t got = read_at(source, position, wanted);
            if (got == 0)
                break; // the file shrank under us: what is there is read
            position += got;
            control.bytes_read.fetch_add(got, std::memory_order_relaxed);
            split(got, false, sink);
        }
        split(0, true, sink);
    }

    // The lines of a whole gzip file. A damaged stream, or one that ends before its end mark,
    // throws std::runtime_error "<path>: damaged compressed data (<zlib's reason>)" after the
    // lines before the damage were handed over.
    template <class Sink> void read_gzip(const log_source& source, read_control& control, Sink&& sink)
    {
        open_gzip(source);
        std::uint64_t consumed = 0;
        while (!control.stop.load(std::memory_order_relaxed)) {
            std::size_t got = read_gzip_block(source, capacity - kept);
            std::uint64_t now = gzip_offset();
            control.bytes_read.fetch_add(now - consumed, std::memory_order_relaxed);
            consumed = now;
            if (got == 0)
                break;
            split(got, false, sink);
        }
        split(0, true, sink);
        gzip.reset();
    }

    // The whole file, up to its size when listed for a plain one.
    template <class Sink> void read_whole(const log_source& source, read_control& control, Sink&& sink)
    {
        if (source.compressed)
            read_gzip(source, control, sink);
        else
            read_plain(source, 0, source.size, control, sink);
    }

    // The first bytes of a file (decompressed for gzip), for format detection.
    static std::string head(const log_source& source, std::size_t bytes);

private:
    // Hands over the complete lines among the `kept` bytes and `added` new ones; at the end
    // (`last`) the remainder is a line too.
    template <class Sink> void split(std::size_t added, bool last, Sink& sink)
    {
        char* data = buffer.get();
        std::size_t size = kept + added;
        std::size_t start = 0;
        std::size_t search = kept;
        for (;;) {
            auto newline = static_cast<char*>(std::memchr(data + search, '\n', size - search));
            if (!newline)
                break;
            std::size_t stop = static_cast<std::size_t>(newline - data);
            if (!skipping)
                sink(std::string_view(data + start, stop - start), line_end::whole);
            skipping = false;
            start = stop + 1;
            search = start;
        }
        kept = size - start;
        if (last) {
            if (kept > 0 && !skipping)
                sink(std::string_view(data + start, kept), line_end::whole);
            kept = 0;
            skipping = false;
            return;
        }
        if (kept == capacity) {
            // No line end in a whole block: hand over what there is, skip to the next line end.
            if (!skipping)
                sink(std::string_view(data, kept), line_end::cut);
            skipping = true;
            kept = 0;
            return;
        }
        if (start > 0 && kept > 0)
            std::memmove(data, data + start, kept);
    }

    struct gzip_close {
        void operator()(gzFile_s* file) const noexcept;
    };

    void start() noexcept;
    std::size_t read_at(const log_source& source, std::uint64_t position, std::size_t bytes);
    void open_gzip(const log_source& source);
    std::size_t read_gzip_block(const log_source& source, std::size_t bytes);
    std::uint64_t gzip_offset() const noexcept;

    std::size_t capacity { default_block_bytes }; // bytes per block; longer lines are cut
    std::unique_ptr<char[]> buffer;
    std::size_t kept { 0 }; // bytes of an incomplete line at the start of the buffer
    bool skipping { false }; // inside an over-long line whose start was handed over
    std::unique_ptr<gzFile_s, gzip_close> gzip;
};

// Where to cut a plain file into `parts` ranges of about equal size, each starting at a line's
// start: parts + 1 offsets from 0 to the file's size when listed.
std::vector<std::uint64_t> split_points(const log_source& source, unsigned parts);

} // namespace logparser
