/*
 * Counts the requests in a list of already opened log sources on several threads and merges the
 * counts into one result. plan turns each source into work items: a whole file, or byte ranges of
 * a plain file cut at the points split_points gives. run starts workers that each claim the next
 * item through an atomic index, parse its lines into private aggregates and record line counts on
 * the item, while the calling thread reports progress until all workers finish. collect then folds
 * the items into one outcome per file. The calls must come in the order plan, run, collect, as
 * scan_logs makes them.
 */
#include "reading/log_scan.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "common/debug_stream.h"
#include "formats/format_detection.h"
#include "formats/ncsa_format.h"
#include "formats/w3c_format.h"

namespace logparser {

namespace {

// Plain files smaller than this are read by one worker: cutting them costs more than it saves.
constexpr std::uint64_t split_threshold = 4 << 20;
// Larger files are cut into ranges of about this size, at least one per worker. Workers take the
// next range when done with one, so a worker the system holds back does not hold up the run.
constexpr std::uint64_t range_bytes = 16 << 20;

// One unit of reading over the byte range [begin, end) of one file. Its counts are written only by
// the worker that claimed it and read only after every worker has finished, so they need no lock.
struct work_item {
    std::size_t file;
    std::uint64_t begin;
    std::uint64_t end;
    bool whole; // read the whole file (compressed or W3C)
    // Filled by the worker that reads it.
    std::uint64_t lines { 0 };
    std::uint64_t malformed { 0 };
    // Counted from the item's own first line, 1-based, with 0 when no line was malformed; collect
    // turns it into a line number of the whole file.
    std::uint64_t first_bad_line { 0 };
    std::string error;
};

class scan_t {
public:
    scan_t(const std::vector<log_source>& sources, const time_filter& filter, std::size_t block_bytes)
        : sources(sources)
        , filter(filter)
        , block_bytes(block_bytes)
    {
    }

    // A file whose format detection throws keeps the error and gets no items, so it is not read.
    // Example of the cut: with 8 workers, a 100 MiB plain file gets max(8, 6) = 8 parts and a 200
    // MiB one gets max(8, 12) = 12.
    void plan(log_format format, unsigned workers)
    {
        outcomes.resize(sources.size());
        for (std::size_t i = 0; i < sources.size(); ++i) {
            auto const& source = sources[i];
            log_format chosen = format;
            if (chosen == log_format::auto_detect) {
                try {
                    // Detection sees only the first 64 KiB of the file.
                    chosen = detect_format(line_reader_t::head(source, 64 * 1024));
                } catch (const std::exception& error) {
                    outcomes[i].error = error.what();
                    chosen = log_format::combined;
                }
            }
            outcomes[i].format = chosen;
            if (!outcomes[i].error.empty())
                continue;
            bool whole = source.compressed || chosen == log_format::w3c;
            if (whole || source.size < split_threshold || workers < 2) {
                items.push_back({ i, 0, source.size, whole, 0, 0, 0, {} });
                continue;
            }
            auto parts = std::max<std::uint64_t>(workers, source.size / range_bytes);
            auto points = split_points(source, static_cast<unsigned>(parts));
            // Equal neighbouring points would make an empty range, so they are skipped; a file's
            // items stay in ascending order, which collect relies on.
            for (std::size_t p = 0; p + 1 < points.size(); ++p)
                if (points[p] < points[p + 1])
                    items.push_back({ i, points[p], points[p + 1], false, 0, 0, 0, {} });
        }
    }

    void run(aggregates_t& totals, const scan_progress& progress, unsigned workers)
    {
        // The thread count is kept between 1 and the number of items: 8 workers with 3 items start
        // 3 threads, and no items still starts one thread that finds nothing to do.
        workers
            = std::max(1u, std::min<unsigned>(workers, static_cast<unsigned>(std::max<std::size_t>(items.size(), 1))));
        std::vector<aggregates_t> counted;
        for (unsigned w = 0; w < workers; ++w)
            counted.emplace_back(totals.settings());
        std::vector<std::thread> threads;
        for (unsigned w = 0; w < workers; ++w)
            threads.emplace_back([this, &counted, w] { work(counted[w]); });

        std::exception_ptr stopped;
        try {
            std::unique_lock lock(done_lock);
            // The predicate is false on each 50 ms timeout, so progress runs then. The lock is
            // released around the callback so that workers can take it to raise finished.
            while (!done_signal.wait_for(lock, std::chrono::milliseconds(50), [&] { return finished == workers; })) {
                lock.unlock();
                progress(bytes_read.load(), current_file.load());
                lock.lock();
            }
        } catch (...) {
            stopped = std::current_exception();
            // Setting stop makes workers quit before their next item, and read_control passes the
            // same flag into the reader. Every thread is joined before the exception is rethrown,
            // because destroying a joinable std::thread terminates the program.
            stop = true;
        }
        for (auto& thread : threads)
            thread.join();
        if (stopped)
            std::rethrow_exception(stopped);
        // A last report after all threads are joined, so the caller sees the final byte count.
        progress(bytes_read.load(), current_file.load());
        debug_stage("merge");
        for (auto& part : counted)
            totals.merge(std::move(part));
    }

    // Must follow run, and can be called only once, because it moves outcomes out. Example of the
    // line offsets: when a file's first item read 1000 lines and its second found its first bad
    // line at 5, the file's first bad line is 1005. Only a file's first item error is kept.
    void collect(scan_result& result)
    {
        // Line numbers of a file run on across its ranges, in order.
        std::vector<std::uint64_t> lines_before(sources.size(), 0);
        for (auto const& item : items) {
            auto& outcome = outcomes[item.file];
            if (item.first_bad_line && !outcome.first_bad_line)
                outcome.first_bad_line = lines_before[item.file] + item.first_bad_line;
            lines_before[item.file] += item.lines;
            outcome.lines += item.lines;
            outcome.malformed += item.malformed;
            if (!item.error.empty() && outcome.error.empty())
                outcome.error = item.error;
        }
        for (std::size_t i = 0; i < sources.size(); ++i)
            outcomes[i].change = change_since_listed(sources[i]);
        for (auto const& outcome : outcomes)
            result.malformed += outcome.malformed;
        result.files = std::move(outcomes);
    }

private:
    void work(aggregates_t& counted)
    {
        line_reader_t reader(block_bytes);
        read_control control { bytes_read, stop };
        for (;;) {
            // fetch_add gives each index to exactly one worker, however many threads ask at once.
            std::size_t index = next_item.fetch_add(1);
            if (index >= items.size() || stop.load())
                break;
            auto& item = items[index];
            current_file.store(item.file);
            try {
                read_item(reader, control, item, counted);
            } catch (const std::exception& error) {
                // A failed item keeps its error, and the worker goes on with the next item.
                item.error = error.what();
            }
        }
        // finished is changed under the lock the waiting thread's predicate reads, so the wakeup
        // cannot be missed.
        std::lock_guard lock(done_lock);
        ++finished;
        done_signal.notify_all();
    }

    void read_item(line_reader_t& reader, read_control& control, work_item& item, aggregates_t& counted)
    {
        if (outcomes[item.file].format == log_format::w3c) {
            w3c_parser_t parser;
            read_with(parser, reader, control, item, counted);
        } else {
            // The flag is true only for the combined format; every other format that is not W3C is
            // read as NCSA.
            ncsa_parser_t parser(outcomes[item.file].format == log_format::combined);
            read_with(parser, reader, control, item, counted);
        }
    }

    // Counts the item's lines as `parser` reads them: blank lines are nothing, a line cut at the
    // block's length is malformed whatever it holds, a recovered line is a request that is also
    // counted apart.
    template <class Parser>
    void read_with(Parser& parser, line_reader_t& reader, read_control& control, work_item& item, aggregates_t& counted)
    {
        auto const& source = sources[item.file];
        log_line line;
        auto consume = [&](std::string_view text, line_end end) {
            // Blank lines are counted too, so that item.lines and first_bad_line match the line
            // numbers of the file.
            ++item.lines;
            if (text.empty() || text == "\r")
                return;
            // A line cut at the block's length never reaches the parser.
            line_fit fit = end == line_end::cut ? line_fit::malformed : parser.parse(text, line);
            if (fit == line_fit::malformed) {
                ++item.malformed;
                if (!item.first_bad_line)
                    item.first_bad_line = item.lines;
            }
            // line is reused from one call to the next; it is counted only when the fit is a
            // request and its time is admitted by filter.
            if (!is_request(fit) || !filter.admits(line.time))
                return;
            counted.add(line);
            if (fit == line_fit::recovered)
                ++counted.recovered;
        };
        if (item.whole)
            reader.read_whole(source, control, consume);
        else
            reader.read_plain(source, item.begin, item.end, control, consume);
    }

    const std::vector<log_source>& sources;
    const time_filter& filter;
    const std::size_t block_bytes;
    std::vector<file_outcome> outcomes;
    std::vector<work_item> items;
    std::atomic<std::size_t> next_item { 0 };
    std::atomic<std::size_t> current_file { 0 };
    std::atomic<std::uint64_t> bytes_read { 0 };
    std::atomic<bool> stop { false };
    std::mutex done_lock;
    std::condition_variable done_signal;
    // Guarded by done_lock; each worker raises it exactly once.
    unsigned finished { 0 };
};

} // namespace

scan_result scan_logs(const std::vector<log_source>& sources, log_format format, const time_filter& filter,
    const scan_progress& progress, const scan_options& options)
{
    // hardware_concurrency may return 0, hence the floor of one worker.
    unsigned workers = options.workers ? options.workers : std::max(1u, std::thread::hardware_concurrency());
    scan_t scan(sources, filter, options.block_bytes);
    scan.plan(format, workers);
    scan_result result { aggregates_t(options.counting), {}, 0 };
    scan.run(result.totals, progress, workers);
    scan.collect(result);
    return result;
}

} // namespace logparser
