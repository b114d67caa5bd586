// The history store: one SQLite file that remembers every request the parser has read from a set
// of logs, and which bytes of which log file it has read, so that a run reads only what is new
// and a report of any range is made from what was read before plus the new lines.
//
// Schema (version 5, PRAGMA user_version):
//   files     one row per log file ever read, known by the first bytes of its content (`head`,
//             up to head_bytes, decompressed), not by its name: device and inode are kept as a
//             tie-breaker. `read_bytes` is the offset in the content just after the last line
//             stored (a line end, or the end of a compressed file); `lines`, `malformed` and
//             `first_bad_line` count the lines up to there; `complete` (since version 2) is 1
//             once it was read to its end from a compressed copy, which never grows.
//   blocks    (since version 4) the requests, in blocks (history_block.h): each the requests one
//             run stored for one bucket from one file, with the file, the earliest and latest
//             instant and the number of requests. A block lies inside one bucket, so it spans at
//             most max_block_seconds.
//   requests  (versions 1 to 3) one row per request: its instant (UTC seconds), the offset its log
//             wrote, flags (recovered, leap second), status, bytes and the ids of its texts.
//             Indexed by instant. A store of an older version keeps them and they are read as
//             the blocks are; no new row is written.
//   buckets   (since version 3) the counts of every request stored with an instant in [start, end)
//             (UTC seconds; a local day of the machine where the bucket was made, no two
//             overlapping), encoded by aggregates_codec: a report answers whole buckets inside its
//             range from them and reads requests only for the rest of the range. A store of
//             version 2 has requests outside any bucket: they are read as requests until a new
//             bucket over their day takes them in.
//   texts     (versions 1 to 3) the texts of the rows of `requests`, each once.
//   months    (since version 5) the totals of each month whose requests were removed once they
//             were older than the days detail is kept (history_retention.h): month as YYYYMM
//             written in the log, requests, visitors, visits, bytes, and the instants of its
//             first and last request (NULL for a month without requests).
//   edge      (since version 5) one block (history_block.h) of the removed requests that lie
//             within a visit gap and two days before the detail kept: a visit that runs across
//             the cut is told by them when the next month is removed. Counted by no report.
//   periods   (since version 6) the counts of every request stored with an instant in [start, end),
//             encoded by aggregates_codec as a closed interval: `start` is the start of the first
//             bucket of a local month, `end` the end of a later bucket of that month. A report
//             of a month reads it instead of the month's buckets. Any change to a request, block
//             or bucket inside its interval removes it; a later report makes it again.
// A store written by a newer version (higher user_version) is refused and left unchanged.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "formats/log_line.h"

struct sqlite3;
struct sqlite3_stmt;

namespace logparser {

// The store cannot serve this run: damaged, of a newer version, or not to be opened or written.
// The message is what the user is told; the run then reads the logs in full.
class history_unusable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A bucket's interval, [start, end) in UTC seconds.
struct history_interval {
    std::int64_t start { 0 };
    std::int64_t end { 0 };
};

// What the store knows of one log file.
struct history_file {
    std::int64_t id { 0 }; // 0 until stored
    std::uint64_t device { 0 };
    std::uint64_t inode { 0 };
    std::string head; // the content's first bytes, at most head_bytes
    std::string format; // the format it was read in
    std::uint64_t read_bytes { 0 };
    std::uint64_t lines { 0 };
    std::uint64_t malformed { 0 };
    std::uint64_t first_bad_line { 0 }; // 1-based; 0 when every line fitted
    std::string last_path; // where it was found last
    bool complete { false }; // read to its end from a compressed copy: nothing more can come
};

class history_store_t {
public:
    static constexpr int schema_version = 6;
    // The longest time between the earliest and the latest request of a block.
    static constexpr std::int64_t max_block_seconds = 2 * 86400;
    static constexpr std::size_t head_bytes = 4096;

    // Opens or creates the store and waits (up to `busy_timeout_ms`) for the lock, taking it for
    // the caller's run: everything until commit() is one transaction. Throws history_unusable.
    static std::unique_ptr<history_store_t> open(const std::filesystem::path& file, int busy_timeout_ms);
    ~history_store_t();
    history_store_t(const history_store_t&) = delete;
    history_store_t& operator=(const history_store_t&) = delete;

    const std::filesystem::path& path() const noexcept { return file; }

    std::vector<history_file> files();
    // Stores a new file (its id is set) or updates a known one.
    void save_file(history_file& file);
    // Stores a block of requests (history_block_writer::finish()) of one file.
    void add_block(
        std::int64_t file_id, std::int64_t first, std::int64_t last, std::uint64_t requests, std::string_view block);

    // A log file's part of the run: undo_file() takes back what was stored since begin_file(),
    // when the file could not be read to its end.
    void begin_file();
    void keep_file();
    void undo_file();

    // Hands every stored request with an instant in [first, last] (UTC seconds) to `sink`
    // (const log_line&, bool recovered). The line's texts live until the sink returns.
    template <class Sink> void replay(std::int64_t first, std::int64_t last, Sink&& sink)
    {
        replay_with(
            first, last,
            [](void* context, const log_line& line, bool recovered) {
                (*static_cast<std::remove_reference_t<Sink>*>(context))(line, recovered);
            },
            &sink);
    }

    // The bucket whose interval holds `instant`, if any.
    std::optional<history_interval> bucket_at(std::int64_t instant);
    // The latest end of a bucket that ends at or before `instant`, and the earliest start of one that
    // begins after it: the room a new bucket around `instant` has.
    std::optional<std::int64_t> bucket_end_before(std::int64_t instant);
    std::optional<std::int64_t> bucket_start_after(std::int64_t instant);
    // The buckets that overlap [first, last], in order.
    std::vector<history_interval> buckets_in(std::int64_t first, std::int64_t last);
    // Hands the encoded counts of the bucket beginning at `start` to `use`.
    void read_bucket(std::int64_t start, const std::function<void(std::string_view counts)>& use);
    // Stores a bucket's counts, made or replaced.
    void save_bucket(const history_interval& bucket, std::string_view counts);
    // Removes every stored request written (in the log's own time, local seconds) before
    // `written_before`, in whatever form it is kept, handing each to `removed(line, recovered)`
    // first. The buckets over them are the caller's to count again.
    void remove_requests(
        std::int64_t written_before, const std::function<void(const log_line&, bool recovered)>& removed);
    void remove_bucket(std::int64_t start);

    // The periods that overlap [first, last], in order; the encoded counts of the one beginning at
    // `start`; storing one (replacing any it overlaps).
    std::vector<history_interval> periods_in(std::int64_t first, std::int64_t last);
    void read_period(std::int64_t start, const std::function<void(std::string_view counts)>& use);
    void save_period(const history_interval& period, std::string_view counts);
    // The instant of the latest request stored, in blocks or in the rows of an older store, if any.
    std::optional<std::int64_t> latest_request();

    // A statement of the store's connection, prepared once (`sql` is a literal); and the failure
    // of one of them as the user is told it. For the store's companions (history_retention.h).
    sqlite3_stmt* statement(const char* sql) { return prepare(sql); }
    [[noreturn]] void fail_at(int code, std::string_view doing) const { fail(code, doing); }

    // Makes everything since open() durable in one step; without it, nothing of it is kept.
    void commit();

private:
    history_store_t(std::filesystem::path file, sqlite3* db);
    [[noreturn]] void fail(int code, std::string_view doing) const;
    void execute(const char* sql);
    sqlite3_stmt* prepare(const char* sql);
    // The one number `sql` (an aggregate of the buckets bound to `instant`) answers; none for NULL.
    std::optional<std::int64_t> bucket_bound(const char* sql, std::int64_t instant);
    // Steps `query` (prepared and bound) for the one number it answers; none for NULL.
    std::optional<std::int64_t> one_number(sqlite3_stmt* query, std::string_view doing);
    void create_or_check_schema();
    void read_counts(const char* sql, std::int64_t start, const std::function<void(std::string_view counts)>& use);
    // The (start, end) rows `sql` selects for ?1 = first, ?2 = last.
    std::vector<history_interval> intervals_in(const char* sql, std::int64_t first, std::int64_t last);
    void save_counts(const char* sql, const history_interval& interval, std::string_view counts);
    // Removes the periods that overlap [first, last]: their counts no longer hold.
    void forget_periods(std::int64_t first, std::int64_t last);
    void replay_with(std::int64_t first, std::int64_t last,
        void (*sink)(void* context, const log_line& line, bool recovered), void* context);

    std::filesystem::path file;
    sqlite3* db { nullptr };
    bool in_transaction { false };
    std::vector<sqlite3_stmt*> statements; // finalized before the connection closes
    std::unordered_map<const char*, sqlite3_stmt*> prepared; // by their (literal) text
};

} // namespace logparser
