// Reads every log file of a run with one worker per core and counts what the report needs.
// Plain files are cut into byte ranges at line ends, one range per worker; a compressed file or
// a W3C file (whose columns a directive inside it may change) is read whole by one worker. Each
// worker counts into aggregates of its own, merged once at the end; no lock is taken per line.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "formats/log_format.h"
#include "reading/line_reader.h"
#include "reading/log_sources.h"
#include "stats/aggregates.h"

namespace logparser {

// The requests a report covers, as instants in milliseconds since 1970 UTC; both ends count.
struct time_filter {
    std::optional<std::int64_t> start_ms;
    std::optional<std::int64_t> end_ms;

    bool admits(const log_time& time) const noexcept
    {
        std::int64_t ms = time.instant() * 1000;
        return (!start_ms || ms >= *start_ms) && (!end_ms || ms <= *end_ms);
    }
};

struct file_outcome {
    log_format format { log_format::combined }; // as read (detected when asked to)
    std::uint64_t lines { 0 };
    std::uint64_t malformed { 0 };
    std::uint64_t first_bad_line { 0 }; // 1-based; 0 when every line fitted
    std::string error; // why reading stopped early, when it did
    std::string change; // how the file changed while it was read (change_since_listed), if it did
};

struct scan_result {
    aggregates_t totals;
    std::vector<file_outcome> files; // one per source, in order
    std::uint64_t malformed { 0 };
};

// Called on the calling thread about every 50 ms while the workers read: the bytes read so far
// and the index of the file begun last. An exception it throws (a cancel) stops the workers
// within one block each and leaves scan_logs with that exception.
using scan_progress = std::function<void(std::uint64_t bytes_read, std::size_t file)>;

struct scan_options {
    unsigned workers { 0 }; // 0: one per core
    std::size_t block_bytes { line_reader_t::default_block_bytes }; // each reader's block; longer lines are malformed
    count_settings counting {}; // how the workers count (who classifies the agents, the visit gap)
};

scan_result scan_logs(const std::vector<log_source>& sources, log_format format, const time_filter& filter,
    const scan_progress& progress, const scan_options& options = {});

} // namespace logparser
