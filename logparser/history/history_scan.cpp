#include "history/history_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <ctime>

#include "common/unique_fd.h"
#include "formats/format_detection.h"
#include "formats/ncsa_format.h"
#include "formats/w3c_format.h"
#include "history/history_buckets.h"
#include "history/history_store.h"
#include "platform/com_error.h"
#include "stats/aggregates_codec.h"

namespace logparser {

namespace {

namespace fs = std::filesystem;

// Lines between two progress reports.
constexpr std::uint64_t progress_lines = 16384;

std::int64_t floor_seconds(std::int64_t ms) noexcept
{
    return ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
}

// The first bytes of a file's content (decompressed for gzip) exactly as they are: how the store
// knows a file. Read through the descriptor the file was listed with. Throws std::runtime_error
// "<path>: <reason>".
std::string content_head(const log_source& source, std::size_t bytes)
{
    std::string text(bytes, '\0');
    int fd = source.file->get();
    long got = -1;
    if (source.compressed) {
        // zlib reads from the descriptor's offset and closes what it is given: a duplicate, at 0.
        unique_fd copy(::lseek(fd, 0, SEEK_SET) == 0 ? ::fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1);
        gzFile file = copy ? gzdopen(copy.get(), "rb") : nullptr;
        if (file) {
            copy.release();
            got = gzread(file, text.data(), static_cast<unsigned>(bytes));
            gzclose(file);
            if (got < 0)
                throw std::runtime_error(source.path.string() + ": damaged compressed data");
        }
    } else {
        got = ::pread(fd, text.data(), bytes, 0);
    }
    if (got < 0)
        throw std::runtime_error(source.path.string() + ": " + std::strerror(errno));
    text.resize(static_cast<std::size_t>(got));
    return text;
}

// The offset just after the last line end in [begin, end) of a plain file, or begin when the
// range holds none: what lies after it is a line still being written.
std::uint64_t last_line_end(const log_source& source, std::uint64_t begin, std::uint64_t end)
{
    char block[4096];
    while (end > begin) {
        std::uint64_t from = end - std::min<std::uint64_t>(sizeof block, end - begin);
        auto wanted = static_cast<std::size_t>(end - from);
        ssize_t got = ::pread(source.file->get(), block, wanted, static_cast<off_t>(from));
        if (got != static_cast<ssize_t>(wanted))
            throw std::runtime_error(source.path.string() + ": " + (got < 0 ? std::strerror(errno) : "it shrank"));
        for (std::size_t i = wanted; i-- > 0;)
            if (block[i] == '\n')
                return from + i + 1;
        end = from;
    }
    return begin;
}

// The reader tells a file it cannot read with a plain runtime_error; the store's failures and a
// cancel (a com_error from the progress events) end the run's history instead.
bool is_unreadable_file(const std::runtime_error& error)
{
    return !dynamic_cast<const history_unusable*>(&error) && !dynamic_cast<const com_error*>(&error);
}

// The lines of one file as they are counted: stored while `storing`, else counted straight into
// the run's totals (the lines after a plain file's last line end), and numbered through the file.
template <class Parser> class file_reader {
public:
    file_reader(Parser& parser, history_buckets_t& buckets, history_file& entry, aggregates_t& totals,
        const time_filter& filter)
        : parser(parser)
        , buckets(buckets)
        , entry(entry)
        , totals(totals)
        , filter(filter)
    {
    }

    void operator()(std::string_view text, line_end end)
    {
        ++line_number;
        if (text.empty() || text == "\r")
            return;
        line_fit fit = end == line_end::cut ? line_fit::malformed : parser.parse(text, line);
        if (fit == line_fit::malformed) {
            if (storing) {
                ++entry.malformed;
                if (!entry.first_bad_line)
                    entry.first_bad_line = line_number;
            } else {
                ++tail_malformed;
                if (!tail_first_bad_line)
                    tail_first_bad_line = line_number;
            }
        }
        if (!is_request(fit))
            return;
        if (storing)
            buckets.add(entry.id, line, fit == line_fit::recovered);
        else if (filter.admits(line.time)) {
            totals.add(line);
            if (fit == line_fit::recovered)
                ++totals.recovered;
        }
    }

    Parser& parser;
    history_buckets_t& buckets;
    history_file& entry;
    aggregates_t& totals;
    const time_filter& filter;
    log_line line;
    bool storing { true };
    std::uint64_t line_number { 0 };
    std::uint64_t tail_malformed { 0 };
    std::uint64_t tail_first_bad_line { 0 };
};

struct file_read {
    std::string error; // why a compressed log's reading stopped before its end, when it did
    std::uint64_t tail_lines { 0 };
    std::uint64_t tail_malformed { 0 };
    std::uint64_t tail_first_bad_line { 0 };
};

// Reads what `entry` has not stored of `source`, stores it and moves the entry on.
template <class Parser>
file_read read_new_part(Parser& parser, const log_source& source, std::uint64_t size, history_buckets_t& buckets,
    history_file& entry, aggregates_t& totals, const time_filter& filter, line_reader_t& reader, read_control& control,
    const std::function<void()>& tick)
{
    file_reader<Parser> lines(parser, buckets, entry, totals, filter);
    lines.line_number = entry.lines;
    std::uint64_t start = entry.read_bytes;
    // A W3C file's columns are those of the last Fields directive before a line, which may lie in
    // the part read before: its directives are read again, its requests are not.
    auto directives_only = [&](std::string_view text, line_end) {
        if (text.starts_with("#")) {
            log_line ignored;
            parser.parse(text, ignored);
        }
    };
    auto counted = [&](std::string_view text, line_end end) {
        lines(text, end);
        if (lines.line_number % progress_lines == 0)
            tick();
    };
    file_read result;
    if (source.compressed && entry.complete) {
        // Read to its end before: a compressed log never grows.
    } else if (source.compressed) {
        // A compressed log is complete: read through it, its last line stored even without a
        // line end. The part read before is skipped by its number of lines, which the reader
        // hands over alike from a plain file and from its compressed copy (a line longer than
        // the block is one line either way).
        std::uint64_t position = 0;
        std::uint64_t handed = 0;
        const std::uint64_t lines_before = entry.lines;
        try {
            reader.read_gzip(source, control, [&](std::string_view text, line_end end) {
                position += text.size() + 1;
                if (handed++ < lines_before)
                    directives_only(text, end);
                else
                    counted(text, end);
            });
            // One more than the content's size when its last line has no line end; either way
            // the whole content has been read.
            entry.complete = true;
        } catch (const std::runtime_error& error) {
            if (!is_unreadable_file(error))
                throw;
            // Cut short (still being written, or damaged): the whole lines before the cut are
            // stored, as a full read counts them, and a later run reads on from there should
            // the rest appear. The reader hands no line the cut went through.
            result.error = error.what();
        }
        entry.read_bytes = std::max(start, position);
    } else if (start < size) {
        std::uint64_t complete = last_line_end(source, start, size);
        if (start > 0 && std::is_same_v<Parser, w3c_parser_t>)
            reader.read_plain(source, 0, start, control, directives_only);
        if (complete > start)
            reader.read_plain(source, start, complete, control, counted);
        entry.read_bytes = complete;
        if (complete < size) {
            std::uint64_t stored_lines = lines.line_number;
            lines.storing = false;
            reader.read_plain(source, complete, size, control, counted);
            result.tail_lines = lines.line_number - stored_lines;
        }
    }
    entry.lines = lines.line_number - result.tail_lines;
    result.tail_malformed = lines.tail_malformed;
    result.tail_first_bad_line = lines.tail_first_bad_line;
    return result;
}

// The known file whose first bytes the present file's content begins with: the longest such
// head, and of equal ones the file with the same device and inode.
history_file* find_known(std::vector<history_file>& known, std::string_view head, const file_state& identity)
{
    history_file* best = nullptr;
    for (auto& entry : known) {
        if (entry.head.empty() || !head.starts_with(entry.head))
            continue;
        bool same_identity = entry.device == identity.device && entry.inode == identity.inode;
        if (!best || entry.head.size() > best->head.size() || (entry.head.size() == best->head.size() && same_identity))
            best = &entry;
    }
    return best;
}

// Reads the new part of one file into the store (and its unfinished last line into the totals)
// and tells the file's outcome.
void read_file(history_store_t& store, history_buckets_t& buckets, history_file& entry, const log_source& source,
    log_format chosen, const file_state& identity, const std::string& head, file_outcome& outcome, aggregates_t& totals,
    const time_filter& filter, line_reader_t& reader, read_control& control, const std::function<void()>& tick,
    std::uint64_t& tails_malformed)
{
    entry.device = identity.device;
    entry.inode = identity.inode;
    entry.last_path = source.path.string();
    if (head.size() > entry.head.size())
        entry.head = head;
    if (!entry.id)
        store.save_file(entry); // the requests refer to it
    file_read read;
    // A plain file is read up to where it was listed, or to where it ends now when it shrank since
    // (told in a warning, as a full read tells it).
    std::uint64_t size = source.size;
    if (struct stat now {}; !source.compressed && ::fstat(source.file->get(), &now) == 0)
        size = std::min(size, static_cast<std::uint64_t>(now.st_size));
    if (chosen == log_format::w3c) {
        w3c_parser_t parser;
        read = read_new_part(parser, source, size, buckets, entry, totals, filter, reader, control, tick);
    } else {
        ncsa_parser_t parser(chosen == log_format::combined);
        read = read_new_part(parser, source, size, buckets, entry, totals, filter, reader, control, tick);
    }
    store.save_file(entry);
    outcome.lines = entry.lines + read.tail_lines;
    outcome.malformed = entry.malformed + read.tail_malformed;
    outcome.first_bad_line = entry.first_bad_line ? entry.first_bad_line : read.tail_first_bad_line;
    tails_malformed += read.tail_malformed;
    outcome.change = change_since_listed(source);
    outcome.error = read.error;
}

// Counts every stored request in the filter's range into `totals`: whole months (the closed part
// of a month, kept as one period) and whole buckets inside the range from their counts, the rest
// of the range (its edges, and days that no bucket holds) from the requests themselves. Counts
// made under other settings are counted again from the requests and kept so. `unstored` spans
// the instants of the requests counted but not stored (a line a log is still writing): a period
// that may hold one of them is not used, since its visits and visitors are summed as closed.
void count_range(history_store_t& store, const time_filter& filter, const count_settings& counting,
    std::optional<history_interval> unstored, aggregates_t& totals)
{
    std::int64_t first = filter.start_ms ? floor_seconds(*filter.start_ms) : INT64_MIN;
    std::int64_t last = filter.end_ms ? floor_seconds(*filter.end_ms) : INT64_MAX;
    auto replay_into = [&](aggregates_t& into, std::int64_t from, std::int64_t to) {
        if (from > to)
            return;
        store.replay(from, to, [&](const log_line& line, bool recovered) {
            if (!filter.admits(line.time))
                return;
            into.add(line);
            if (recovered)
                ++into.recovered;
        });
    };
    auto damaged = [&](const damaged_bytes& damage) {
        return history_unusable("the history store " + store.path().string() + " is damaged: " + damage.what());
    };
    auto admits = [&](std::int64_t instant) { return filter.admits(log_time { instant, 0, false }); };
    // Counts a bucket whole into `into`: from its kept counts, or counted again (and kept so).
    auto add_bucket = [&](const history_interval& bucket, aggregates_t& into) {
        if (!history_buckets_t::add_counts(store, bucket, into)) {
            aggregates_t recounted = history_buckets_t::count_requests(store, bucket, counting);
            store.save_bucket(bucket, aggregates_codec::encode(recounted));
            into.merge(std::move(recounted));
        }
    };

    std::vector<history_interval> buckets = store.buckets_in(first, last);
    std::vector<history_interval> periods = store.periods_in(first, last);
    std::optional<std::int64_t> latest = store.latest_request();
    std::int64_t counted_to = first; // every instant before it is counted
    std::size_t i = 0;
    while (i < buckets.size()) {
        auto const& bucket = buckets[i];
        // A month's closed part: from its first bucket, the buckets wholly in the range that end
        // before the latest request stored (days that are over). Taken from its period, made or
        // made longer when the range holds more of it than the period kept.
        history_interval month = local_month(bucket.start);
        bool month_begins = admits(bucket.start)
            && (i > 0 ? buckets[i - 1].start < month.start
                      : store.bucket_end_before(bucket.start).value_or(INT64_MIN) <= month.start);
        std::size_t closed_end = i;
        if (month_begins && latest)
            while (closed_end < buckets.size() && buckets[closed_end].start < month.end
                && admits(buckets[closed_end].end - 1) && buckets[closed_end].end <= *latest)
                ++closed_end;
        if (closed_end > i) {
            history_interval closed { bucket.start, buckets[closed_end - 1].end };
            const history_interval* kept = nullptr;
            for (auto const& period : periods)
                if (period.start == bucket.start)
                    kept = &period;
            // A period longer than the range holds serves a longer range: kept, not used here.
            bool longer = kept && kept->end > closed.end;
            bool touched = unstored && unstored->start < closed.end && unstored->end > closed.start;
            if (!longer && !touched) {
                aggregates_t counts(counting);
                std::int64_t part_end = closed.start;
                if (kept) {
                    store.read_period(kept->start, [&](std::string_view encoded) {
                        try {
                            shared_classifier_t* classifier = counting.agents;
                            if (aggregates_codec::counted_with(encoded) == (classifier ? classifier->fingerprint() : 0)
                                && aggregates_codec::add_encoded(encoded, counts))
                                part_end = kept->end;
                        } catch (const damaged_bytes& damage) {
                            throw damaged(damage);
                        }
                    });
                }
                std::size_t next = i;
                while (next < closed_end && buckets[next].start < part_end)
                    ++next;
                if (next < closed_end) {
                    // The days the period does not hold yet (and quiet stretches between them).
                    std::int64_t days_from = part_end;
                    for (; next < closed_end; ++next) {
                        replay_into(counts, days_from, buckets[next].start - 1);
                        add_bucket(buckets[next], counts);
                        days_from = buckets[next].end;
                        // What the days after cannot reach is summed as it comes, so that making a
                        // month holds about two days' visits and visitors at a time.
                        aggregates_codec::settle(counts, { closed.start, days_from });
                    }
                    store.save_period(
                        closed, aggregates_codec::encode(counts, closed_interval { closed.start, closed.end }));
                    part_end = closed.end;
                }
                replay_into(totals, counted_to, closed.start - 1);
                totals.merge(std::move(counts));
                counted_to = part_end;
                while (i < buckets.size() && buckets[i].start < part_end)
                    ++i;
                continue;
            }
        }

        if (bucket.start > counted_to)
            replay_into(totals, counted_to, bucket.start - 1);
        // A bucket counts whole when the range holds its interval, or at least every request it
        // holds (today's bucket, up to now).
        bool whole = admits(bucket.start) && admits(bucket.end - 1);
        if (!whole) {
            store.read_bucket(bucket.start, [&](std::string_view counts) {
                try {
                    auto held = aggregates_codec::span(counts);
                    whole = held && admits(held->first) && admits(held->second);
                } catch (const damaged_bytes& damage) {
                    throw damaged(damage);
                }
            });
        }
        if (whole)
            add_bucket(bucket, totals);
        else
            replay_into(totals, std::max(bucket.start, first), std::min(bucket.end - 1, last));
        counted_to = bucket.end;
        ++i;
    }
    replay_into(totals, counted_to, last);
}

} // namespace

history_scan_result scan_with_history(const fs::path& store_file, const std::vector<log_source>& sources,
    log_format format, const time_filter& filter, const scan_progress& progress, const count_settings& counting,
    const history_options& options)
{
    auto store = history_store_t::open(store_file, options.busy_timeout_ms);
    std::vector<history_file> known = store->files();
    known.reserve(known.size() + sources.size()); // pointers into it stay valid below

    history_scan_result result { { aggregates_t(counting), {}, 0 }, 0, {}, {}, false, 0 };
    aggregates_t& totals = result.scan.totals;
    // The lines logs are still writing: counted, not stored (kept apart until the stored are).
    aggregates_t unstored(counting);
    result.scan.files.resize(sources.size());
    line_reader_t reader(options.block_bytes);
    std::atomic<std::uint64_t> bytes_read { 0 };
    std::atomic<bool> stop { false };
    read_control control { bytes_read, stop };
    std::uint64_t present_empty = 0;
    std::uint64_t tails_malformed = 0;
    history_buckets_t buckets(*store, counting);
    // Months kept only as totals take no more requests: their figures cannot grow exactly.
    buckets.written_from = detail_kept_from(*store).value_or(INT64_MIN);

    for (std::size_t i = 0; i < sources.size(); ++i) {
        auto const& source = sources[i];
        auto& outcome = result.scan.files[i];
        auto tick = [&] { progress(bytes_read.load(), i); };
        tick();
        try {
            std::string head = content_head(source, history_store_t::head_bytes);
            const file_state& identity = source.listed;
            history_file* entry = find_known(known, head, identity);
            log_format chosen = format;
            if (entry) {
                chosen = find_format(entry->format).value_or(log_format::combined);
            } else if (chosen == log_format::auto_detect) {
                chosen = detect_format(line_reader_t::head(source, 64 * 1024));
            }
            outcome.format = chosen;
            if (head.empty()) {
                ++present_empty;
                continue;
            }
            bool is_new = !entry;
            if (is_new) {
                entry = &known.emplace_back();
                entry->format = format_name(chosen);
            }
            history_file before = *entry;
            store->begin_file();
            try {
                read_file(*store, buckets, *entry, source, chosen, identity, head, outcome, unstored, filter, reader,
                    control, tick, tails_malformed);
                buckets.save();
                store->keep_file();
            } catch (const std::runtime_error& error) {
                if (!is_unreadable_file(error))
                    throw;
                buckets.forget();
                store->undo_file();
                if (is_new)
                    known.pop_back();
                else
                    *entry = before;
                throw;
            }
        } catch (const std::runtime_error& error) {
            if (!is_unreadable_file(error))
                throw;
            // The file cannot be read (the reader's "<path>: <reason>"); the others still are.
            outcome.error = error.what();
        }
    }
    progress(bytes_read.load(), sources.size() ? sources.size() - 1 : 0);

    remove_old_requests(*store, options.retention, counting,
        [&] { progress(bytes_read.load(), sources.size() ? sources.size() - 1 : 0); });
    result.detail_from = detail_kept_from(*store);
    result.refused = buckets.refused;

    std::optional<history_interval> unstored_span;
    if (unstored.has_requests())
        unstored_span = history_interval { unstored.first.instant(), unstored.last.instant() + 1 };
    count_range(*store, filter, counting, unstored_span, totals);
    totals.merge(std::move(unstored));

    // A month kept as totals is shown when all of its requests lie in the range; a range that
    // reaches any of them is told, since its other figures count only the requests kept.
    auto in_range = [&](std::int64_t instant) { return filter.admits(log_time { .local_seconds = instant }); };
    for (auto const& month : removed_months(*store)) {
        if (!month.first_instant)
            continue;
        bool ends_before = filter.start_ms && *month.last_instant * 1000 < *filter.start_ms;
        bool begins_after = filter.end_ms && *month.first_instant * 1000 > *filter.end_ms;
        if (!ends_before && !begins_after)
            result.range_before_detail = true;
        if (in_range(*month.first_instant) && in_range(*month.last_instant))
            result.earlier_months.push_back(month.totals);
    }

    result.scan.malformed = tails_malformed;
    for (auto const& entry : known)
        result.scan.malformed += entry.malformed;
    result.log_files = known.size() + present_empty;
    store->commit();
    return result;
}

} // namespace logparser
