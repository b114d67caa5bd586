// A run's reading with history: the log files' new bytes are read and stored, and the report's
// counts are made from every request the store holds in the report's range, plus the lines a log
// is still writing (after its last line end), which are counted but not stored until they end.
// The whole of it is one transaction of the store: a run stopped at any moment (cancelled,
// killed, failed) leaves the store as the run before left it.
#pragma once

#include <filesystem>
#include <vector>

#include "formats/log_format.h"
#include "history/history_retention.h"
#include "reading/log_scan.h"
#include "reading/log_sources.h"

namespace logparser {

struct history_scan_result {
    // Counts of the requests in range; one outcome per source, of the whole file as far as it
    // is known (its stored lines and those read now); malformed lines of every file ever read.
    scan_result scan;
    // Every log file the store knows, whether still on disk or not, and the empty ones present.
    std::uint64_t log_files { 0 };
    // The months kept only as totals whose requests all lie in the report's range, oldest first.
    std::vector<month_totals> earlier_months;
    // Local seconds from which on the store keeps every request, when it keeps only totals of
    // the months before; and whether the range reaches back to a request of those months, so
    // that `scan` (which counts the requests kept) is not what every log would give.
    std::optional<std::int64_t> detail_from;
    bool range_before_detail { false };
    // Requests read now that lie in months the store keeps only as totals: stored nowhere and
    // counted in no report.
    std::uint64_t refused { 0 };
};

struct history_options {
    int busy_timeout_ms { 10 * 60 * 1000 }; // how long a run waits for another run's store
    std::size_t block_bytes { line_reader_t::default_block_bytes };
    retention_settings retention {}; // keeps every request unless told otherwise
};

// Throws history_unusable when the store cannot serve (damaged, newer, cannot be opened or
// written): the store is then as it was, and the caller reads the logs without it. An exception
// of `progress` (a cancel) leaves the store as it was too.
// Months whose requests are older than the retention's days are brought down to their totals
// first (history_retention.h), in the same transaction.
history_scan_result scan_with_history(const std::filesystem::path& store_file, const std::vector<log_source>& sources,
    log_format format, const time_filter& filter, const scan_progress& progress, const count_settings& counting,
    const history_options& options = {});

} // namespace logparser
