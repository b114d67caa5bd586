/*
 * Keeps the run's history in one SQLite database: the known log files, their requests (rows of
 * older stores and compressed blocks), the counts of day buckets, the counts of closed month
 * periods and the totals of months whose requests were removed. open makes the directory, opens
 * the database, begins an immediate transaction and creates or migrates the schema, so every later
 * write lies in that transaction until commit; the destructor rolls it back otherwise. begin_file,
 * keep_file and undo_file wrap one file's writes in a savepoint inside it. Statements are prepared
 * once per SQL text and each use binds, steps and resets. Storing requests or a bucket deletes the
 * periods they overlap, so a period only ever sums what is still stored.
 */
#include "history/history_store.h"

#include <climits>

#include <cstring>
#include <system_error>

#include <sqlite3.h>

#include "history/history_block.h"
#include "stats/byte_coding.h"

namespace logparser {

namespace {

namespace fs = std::filesystem;

// Bits of the requests table's flags column, tested by mask in replay_with: a recovered line that
// is also a leap second stores 3.
constexpr int flag_recovered = 1;
constexpr int flag_leap_second = 2;

// Shared by the new schema and the step from version 3 to 4, so both give the same table; first
// and last are the instants of the block's requests.
const char* const blocks_table = "CREATE TABLE blocks(id INTEGER PRIMARY KEY, file INTEGER NOT NULL, first INTEGER"
                                 " NOT NULL, last INTEGER NOT NULL, requests INTEGER NOT NULL, data BLOB NOT NULL)";
// Serves replay_with's search by first and last, and remove_requests's search by first.
const char* const blocks_index = "CREATE INDEX blocks_by_first ON blocks(first, last)";

const char* const months_table
    = "CREATE TABLE months(month INTEGER PRIMARY KEY, requests INTEGER NOT NULL, visitors INTEGER NOT NULL,"
      " visits INTEGER NOT NULL, bytes INTEGER NOT NULL, first_instant INTEGER, last_instant INTEGER)";
const char* const edge_table = "CREATE TABLE edge(data BLOB NOT NULL)";
const char* const periods_table
    = "CREATE TABLE periods(start INTEGER PRIMARY KEY, end INTEGER NOT NULL, counts BLOB NOT NULL)";

// A new store gets all of these at once: its files table already has the complete column that the
// step from 1 to 2 adds to older stores.
const char* const schema_statements[] = {
    "CREATE TABLE files(id INTEGER PRIMARY KEY, device INTEGER NOT NULL, inode INTEGER NOT NULL,"
    " head BLOB NOT NULL, format TEXT NOT NULL, read_bytes INTEGER NOT NULL, lines INTEGER NOT NULL,"
    " malformed INTEGER NOT NULL, first_bad_line INTEGER NOT NULL, last_path TEXT NOT NULL,"
    " complete INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE texts(id INTEGER PRIMARY KEY, text BLOB NOT NULL UNIQUE)",
    "CREATE TABLE requests(file INTEGER NOT NULL, instant INTEGER NOT NULL, offset_minutes INTEGER NOT NULL,"
    " flags INTEGER NOT NULL, status INTEGER NOT NULL, bytes INTEGER NOT NULL, host INTEGER NOT NULL,"
    " path INTEGER NOT NULL, referrer INTEGER NOT NULL, agent INTEGER NOT NULL, site INTEGER NOT NULL)",
    "CREATE INDEX requests_by_instant ON requests(instant)",
    "CREATE TABLE buckets(start INTEGER PRIMARY KEY, end INTEGER NOT NULL, counts BLOB NOT NULL)",
    blocks_table,
    blocks_index,
    months_table,
    edge_table,
    periods_table,
};

// Steps that bring a store of version n (the index plus one) to version n + 1. A store made by
// this version is created at schema_version directly.
const std::vector<std::vector<const char*>> migrations = {
    // 1 to 2: compressed logs read to their end are marked, so that they are not decompressed again.
    { "ALTER TABLE files ADD COLUMN complete INTEGER NOT NULL DEFAULT 0" },
    // 2 to 3: the counts of whole days, so that a report reads requests only at its range's edges.
    // The requests stored before are taken into the buckets made later over their days.
    { "CREATE TABLE buckets(start INTEGER PRIMARY KEY, end INTEGER NOT NULL, counts BLOB NOT NULL)" },
    // 3 to 4: requests are stored in blocks; the rows stored before stay and are read as before.
    { blocks_table, blocks_index },
    // 4 to 5: the totals of months whose requests were removed after the days they are kept, and
    // the removed requests just before the cut that tell a visit across it.
    { months_table, edge_table },
    // 5 to 6: the counts of the closed part of a month, so that a report of a month reads one
    // bucket. Made by the reports that need them.
    { periods_table },
};

// Byte counts above 2^63 - 1 are kept in the signed column as their two's complement.
sqlite3_int64 as_column(std::uint64_t value) noexcept
{
    return static_cast<sqlite3_int64>(value);
}

std::uint64_t from_column(sqlite3_int64 value) noexcept
{
    // Reverses as_column: a column holding -1 gives back 18446744073709551615.
    return static_cast<std::uint64_t>(value);
}

// SQLite binds a null pointer as NULL, even with a length of 0: an empty text needs a real one.
const char* blob_data(std::string_view text) noexcept
{
    return text.empty() ? "" : text.data();
}

// SQLite gives a null pointer for an empty or NULL value, hence the empty view. The view points
// into the statement's row and lasts only until it is stepped again or reset, so callers copy it
// or use it within the row.
std::string_view blob_view(sqlite3_stmt* statement, int column)
{
    auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
    auto data = static_cast<const char*>(sqlite3_column_blob(statement, column));
    return data ? std::string_view(data, size) : std::string_view();
}

} // namespace

// Returns a store inside its open transaction; every failure here throws history_unusable.
std::unique_ptr<history_store_t> history_store_t::open(const fs::path& file, int busy_timeout_ms)
{
    std::error_code error;
    fs::create_directories(file.parent_path(), error);
    if (error)
        throw history_unusable("the history store " + file.string() + " cannot be made: " + error.message());
    sqlite3* db = nullptr;
    // SQLite usually hands back a handle even when opening fails: the store owns it first so that
    // its destructor closes it, and fail can read the handle's message.
    int code = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<history_store_t> store(new history_store_t(file, db));
    if (code != SQLITE_OK)
        store->fail(code, "opening it");
    // Another run holding the database is waited for up to this many milliseconds before a step
    // gives SQLITE_BUSY.
    sqlite3_busy_timeout(db, busy_timeout_ms);
    // Writes nothing until the version is known: a newer store must stay as it is.
    store->execute("BEGIN IMMEDIATE");
    // From here on any exception, the schema check's included, ends in the destructor's ROLLBACK.
    store->in_transaction = true;
    store->create_or_check_schema();
    return store;
}

history_store_t::history_store_t(fs::path file, sqlite3* db)
    : file(std::move(file))
    , db(db)
{
}

// Every cached statement is finalized before closing. Without a commit, the rollback discards
// everything the run wrote, the schema created or migrated by open included.
history_store_t::~history_store_t()
{
    for (auto* statement : statements)
        sqlite3_finalize(statement);
    if (in_transaction)
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db);
}

// Never returns. SQLite's primary result code is the low byte of an extended one, so every
// extended kind of corruption is told as damage; any other failure names what was being done.
void history_store_t::fail(int code, std::string_view doing) const
{
    std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    int primary = code & 0xff;
    if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
        throw history_unusable("the history store " + file.string() + " is damaged: " + reason);
    throw history_unusable(
        "the history store " + file.string() + " cannot be used (" + std::string(doing) + "): " + reason);
}

void history_store_t::execute(const char* sql)
{
    if (int code = sqlite3_exec(db, sql, nullptr, nullptr, nullptr); code != SQLITE_OK)
        fail(code, sql);
}

// A statement is cached per SQL text and shared by every caller of that text, so each use must
// reset it before another use steps it; statements keeps them for finalizing.
sqlite3_stmt* history_store_t::prepare(const char* sql)
{
    if (auto found = prepared.find(sql); found != prepared.end())
        return found->second;
    sqlite3_stmt* statement = nullptr;
    if (int code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr); code != SQLITE_OK)
        fail(code, "reading its tables");
    statements.push_back(statement);
    prepared.emplace(sql, statement);
    return statement;
}

// Version 0 with no tables is a new database; version 0 with tables is not a store and is refused.
// A newer version is refused before anything is written. Otherwise the steps run from the store's
// version on: a version 4 store runs migrations[3], then migrations[4], and so on up to
// schema_version, all inside the open transaction, so a failed step is rolled back with it.
void history_store_t::create_or_check_schema()
{
    sqlite3_stmt* version_query = prepare("PRAGMA user_version");
    int code = sqlite3_step(version_query);
    if (code != SQLITE_ROW)
        fail(code, "reading its version");
    int version = sqlite3_column_int(version_query, 0);
    sqlite3_reset(version_query);
    if (version > schema_version)
        throw history_unusable("the history store " + file.string() + " was written by a newer version (schema "
            + std::to_string(version) + ", this one knows " + std::to_string(schema_version)
            + "); it is left unchanged");
    if (version == 0) {
        sqlite3_stmt* tables = prepare("SELECT count(*) FROM sqlite_master");
        code = sqlite3_step(tables);
        if (code != SQLITE_ROW)
            fail(code, "reading its tables");
        bool empty = sqlite3_column_int(tables, 0) == 0;
        sqlite3_reset(tables);
        if (!empty)
            throw history_unusable(
                "the history store " + file.string() + " is damaged: it holds tables but no schema version");
        for (const char* statement : schema_statements)
            execute(statement);
        execute(("PRAGMA user_version = " + std::to_string(schema_version)).c_str());
        return;
    }
    for (int from = version; from < schema_version; ++from)
        for (const char* statement : migrations[static_cast<std::size_t>(from - 1)])
            execute(statement);
    if (version < schema_version)
        execute(("PRAGMA user_version = " + std::to_string(schema_version)).c_str());
}

// Ordered by id, so the files come in the order they were first saved.
std::vector<history_file> history_store_t::files()
{
    sqlite3_stmt* query = prepare("SELECT id, device, inode, head, format, read_bytes, lines, malformed,"
                                  " first_bad_line, last_path, complete FROM files ORDER BY id");
    std::vector<history_file> known;
    int code;
    while ((code = sqlite3_step(query)) == SQLITE_ROW) {
        history_file entry;
        entry.id = sqlite3_column_int64(query, 0);
        entry.device = from_column(sqlite3_column_int64(query, 1));
        entry.inode = from_column(sqlite3_column_int64(query, 2));
        entry.head = std::string(blob_view(query, 3));
        entry.format = std::string(blob_view(query, 4));
        entry.read_bytes = from_column(sqlite3_column_int64(query, 5));
        entry.lines = from_column(sqlite3_column_int64(query, 6));
        entry.malformed = from_column(sqlite3_column_int64(query, 7));
        entry.first_bad_line = from_column(sqlite3_column_int64(query, 8));
        entry.last_path = std::string(blob_view(query, 9));
        entry.complete = sqlite3_column_int(query, 10) != 0;
        known.push_back(std::move(entry));
    }
    if (code != SQLITE_DONE)
        fail(code, "reading its files");
    sqlite3_reset(query);
    return known;
}

// An entry without an id is inserted and gets the new row's id, so its next save updates that row.
void history_store_t::save_file(history_file& entry)
{
    sqlite3_stmt* statement = entry.id
        ? prepare("UPDATE files SET device = ?1, inode = ?2, head = ?3, format = ?4, read_bytes = ?5, lines = ?6,"
                  " malformed = ?7, first_bad_line = ?8, last_path = ?9, complete = ?10 WHERE id = ?11")
        : prepare("INSERT INTO files(device, inode, head, format, read_bytes, lines, malformed, first_bad_line,"
                  " last_path, complete) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    sqlite3_bind_int64(statement, 1, as_column(entry.device));
    sqlite3_bind_int64(statement, 2, as_column(entry.inode));
    // SQLITE_TRANSIENT makes SQLite copy the strings at binding.
    sqlite3_bind_blob(statement, 3, blob_data(entry.head), static_cast<int>(entry.head.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(statement, 4, blob_data(entry.format), static_cast<int>(entry.format.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(statement, 5, as_column(entry.read_bytes));
    sqlite3_bind_int64(statement, 6, as_column(entry.lines));
    sqlite3_bind_int64(statement, 7, as_column(entry.malformed));
    sqlite3_bind_int64(statement, 8, as_column(entry.first_bad_line));
    sqlite3_bind_text(
        statement, 9, blob_data(entry.last_path), static_cast<int>(entry.last_path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int(statement, 10, entry.complete ? 1 : 0);
    if (entry.id)
        sqlite3_bind_int64(statement, 11, entry.id);
    // Reset before the code is checked, so that the cached statement is reusable even after a
    // failure.
    int code = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (code != SQLITE_DONE)
        fail(code, "recording a log file");
    if (!entry.id)
        entry.id = sqlite3_last_insert_rowid(db);
}

// SQLITE_STATIC binds the bytes without copying: they must stay valid until the step, which
// happens before returning.
void history_store_t::add_block(
    std::int64_t file_id, std::int64_t first, std::int64_t last, std::uint64_t requests, std::string_view block)
{
    sqlite3_stmt* statement
        = prepare("INSERT INTO blocks(file, first, last, requests, data) VALUES(?1, ?2, ?3, ?4, ?5)");
    sqlite3_bind_int64(statement, 1, file_id);
    sqlite3_bind_int64(statement, 2, first);
    sqlite3_bind_int64(statement, 3, last);
    sqlite3_bind_int64(statement, 4, as_column(requests));
    sqlite3_bind_blob(statement, 5, blob_data(block), static_cast<int>(block.size()), SQLITE_STATIC);
    int code = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (code != SQLITE_DONE)
        fail(code, "storing requests");
    // Any period overlapping the block's instants no longer counts all of its requests.
    forget_periods(first, last);
}

// Hands every stored request with an instant in [first, last] to sink, first the rows of older
// stores (their texts joined from the texts table), then those of the blocks. A line's texts point
// into the current row and last only through the sink call. local_seconds is the instant plus the
// offset in minutes: instant 1000 with offset 120 gives 8200.
void history_store_t::replay_with(std::int64_t first, std::int64_t last,
    void (*sink)(void* context, const log_line& line, bool recovered), void* context)
{
    sqlite3_stmt* query = prepare("SELECT r.instant, r.offset_minutes, r.flags, r.status, r.bytes, h.text, p.text,"
                                  " f.text, a.text, s.text FROM requests r JOIN texts h ON h.id = r.host"
                                  " JOIN texts p ON p.id = r.path JOIN texts f ON f.id = r.referrer"
                                  " JOIN texts a ON a.id = r.agent JOIN texts s ON s.id = r.site"
                                  " WHERE r.instant BETWEEN ?1 AND ?2");
    sqlite3_bind_int64(query, 1, first);
    sqlite3_bind_int64(query, 2, last);
    int code;
    log_line line;
    while ((code = sqlite3_step(query)) == SQLITE_ROW) {
        std::int64_t instant = sqlite3_column_int64(query, 0);
        line.time.offset_minutes = sqlite3_column_int(query, 1);
        line.time.local_seconds = instant + std::int64_t { line.time.offset_minutes } * 60;
        int flags = sqlite3_column_int(query, 2);
        line.time.leap_second = flags & flag_leap_second;
        line.status = sqlite3_column_int(query, 3);
        line.bytes = from_column(sqlite3_column_int64(query, 4));
        line.host = blob_view(query, 5);
        line.path = blob_view(query, 6);
        line.referrer = blob_view(query, 7);
        line.agent = blob_view(query, 8);
        line.site = blob_view(query, 9);
        sink(context, line, flags & flag_recovered);
    }
    sqlite3_reset(query);
    if (code != SQLITE_DONE)
        fail(code, "reading its requests");

    // A block lies within max_block_seconds: the index on its first instant finds the candidates.
    sqlite3_stmt* blocks = prepare("SELECT data FROM blocks WHERE first BETWEEN ?1 AND ?2 AND last >= ?3");
    // A block whose first instant lies up to max_block_seconds before the range may still reach
    // into it; the bound stops at INT64_MIN instead of overflowing. read_history_block keeps only
    // the requests in [first, last].
    sqlite3_bind_int64(blocks, 1, first < INT64_MIN + max_block_seconds ? INT64_MIN : first - max_block_seconds);
    sqlite3_bind_int64(blocks, 2, last);
    sqlite3_bind_int64(blocks, 3, first);
    // The statement is reset on every way out, so that a sink's exception does not leave the
    // cached statement mid-step.
    try {
        while ((code = sqlite3_step(blocks)) == SQLITE_ROW)
            detail::read_history_block(blob_view(blocks, 0), first, last, sink, context);
    } catch (const damaged_bytes& damage) {
        sqlite3_reset(blocks);
        throw history_unusable("the history store " + file.string() + " is damaged: " + damage.what());
    } catch (...) {
        sqlite3_reset(blocks);
        throw;
    }
    sqlite3_reset(blocks);
    if (code != SQLITE_DONE)
        fail(code, "reading its requests");
}

// The last bucket starting at or before the instant, given only when it ends after it: for a
// bucket [100, 200), instant 150 finds it and 250 finds nothing.
std::optional<history_interval> history_store_t::bucket_at(std::int64_t instant)
{
    sqlite3_stmt* query = prepare("SELECT start, end FROM buckets WHERE start <= ?1 ORDER BY start DESC LIMIT 1");
    sqlite3_bind_int64(query, 1, instant);
    std::optional<history_interval> found;
    int code = sqlite3_step(query);
    if (code == SQLITE_ROW && sqlite3_column_int64(query, 1) > instant)
        found = history_interval { sqlite3_column_int64(query, 0), sqlite3_column_int64(query, 1) };
    sqlite3_reset(query);
    if (code != SQLITE_ROW && code != SQLITE_DONE)
        fail(code, "reading its buckets");
    return found;
}

// The greatest bucket end not after the instant; empty when no bucket ends by then.
std::optional<std::int64_t> history_store_t::bucket_end_before(std::int64_t instant)
{
    return bucket_bound("SELECT max(end) FROM buckets WHERE end <= ?1", instant);
}

std::optional<std::int64_t> history_store_t::bucket_start_after(std::int64_t instant)
{
    return bucket_bound("SELECT min(start) FROM buckets WHERE start > ?1", instant);
}

std::optional<std::int64_t> history_store_t::bucket_bound(const char* sql, std::int64_t instant)
{
    sqlite3_stmt* query = prepare(sql);
    sqlite3_bind_int64(query, 1, instant);
    return one_number(query, "reading its buckets");
}

// An aggregate query gives one row; a NULL in it (max or min over no rows) gives an empty result,
// and no row at all is a failure.
std::optional<std::int64_t> history_store_t::one_number(sqlite3_stmt* query, std::string_view doing)
{
    std::optional<std::int64_t> found;
    int code = sqlite3_step(query);
    if (code == SQLITE_ROW && sqlite3_column_type(query, 0) != SQLITE_NULL)
        found = sqlite3_column_int64(query, 0);
    sqlite3_reset(query);
    if (code != SQLITE_ROW)
        fail(code, doing);
    return found;
}

// Intervals are half open and the range [first, last] closed: with first 100, [50, 101) is found
// and [50, 100) is not.
std::vector<history_interval> history_store_t::intervals_in(const char* sql, std::int64_t first, std::int64_t last)
{
    sqlite3_stmt* query = prepare(sql);
    sqlite3_bind_int64(query, 1, first);
    sqlite3_bind_int64(query, 2, last);
    std::vector<history_interval> found;
    int code;
    while ((code = sqlite3_step(query)) == SQLITE_ROW)
        found.push_back({ sqlite3_column_int64(query, 0), sqlite3_column_int64(query, 1) });
    sqlite3_reset(query);
    if (code != SQLITE_DONE)
        fail(code, "reading its buckets");
    return found;
}

std::vector<history_interval> history_store_t::buckets_in(std::int64_t first, std::int64_t last)
{
    return intervals_in("SELECT start, end FROM buckets WHERE end > ?1 AND start <= ?2 ORDER BY start", first, last);
}

void history_store_t::read_bucket(std::int64_t start, const std::function<void(std::string_view counts)>& use)
{
    read_counts("SELECT counts FROM buckets WHERE start = ?1", start, use);
}

// A missing row means an interval listed earlier is gone, which is told as damage. The view given
// to use lasts only through the call.
void history_store_t::read_counts(
    const char* sql, std::int64_t start, const std::function<void(std::string_view counts)>& use)
{
    sqlite3_stmt* query = prepare(sql);
    sqlite3_bind_int64(query, 1, start);
    int code = sqlite3_step(query);
    if (code != SQLITE_ROW) {
        sqlite3_reset(query);
        if (code == SQLITE_DONE)
            throw history_unusable("the history store " + file.string() + " is damaged: a bucket is gone");
        fail(code, "reading a bucket");
    }
    try {
        use(blob_view(query, 0));
    } catch (...) {
        sqlite3_reset(query);
        throw;
    }
    sqlite3_reset(query);
}

// INSERT OR REPLACE on start rewrites a day counted again; the periods holding the day lose their
// base and are deleted.
void history_store_t::save_bucket(const history_interval& bucket, std::string_view counts)
{
    save_counts("INSERT OR REPLACE INTO buckets(start, end, counts) VALUES(?1, ?2, ?3)", bucket, counts);
    forget_periods(bucket.start, bucket.end - 1);
}

void history_store_t::save_counts(const char* sql, const history_interval& interval, std::string_view counts)
{
    sqlite3_stmt* statement = prepare(sql);
    sqlite3_bind_int64(statement, 1, interval.start);
    sqlite3_bind_int64(statement, 2, interval.end);
    sqlite3_bind_blob(statement, 3, blob_data(counts), static_cast<int>(counts.size()), SQLITE_STATIC);
    int code = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (code != SQLITE_DONE)
        fail(code, "storing a bucket");
}

std::vector<history_interval> history_store_t::periods_in(std::int64_t first, std::int64_t last)
{
    return intervals_in("SELECT start, end FROM periods WHERE end > ?1 AND start <= ?2 ORDER BY start", first, last);
}

void history_store_t::read_period(std::int64_t start, const std::function<void(std::string_view counts)>& use)
{
    read_counts("SELECT counts FROM periods WHERE start = ?1", start, use);
}

// Overlapping periods are deleted first: a kept period with the same start would otherwise make
// the plain INSERT fail on the primary key.
void history_store_t::save_period(const history_interval& period, std::string_view counts)
{
    forget_periods(period.start, period.end - 1);
    save_counts("INSERT INTO periods(start, end, counts) VALUES(?1, ?2, ?3)", period, counts);
}

// Deletes each period sharing any instant with [first, last], both ends included.
void history_store_t::forget_periods(std::int64_t first, std::int64_t last)
{
    sqlite3_stmt* statement = prepare("DELETE FROM periods WHERE end > ?1 AND start <= ?2");
    sqlite3_bind_int64(statement, 1, first);
    sqlite3_bind_int64(statement, 2, last);
    int code = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (code != SQLITE_DONE)
        fail(code, "removing a bucket");
}

// max ignores a NULL side, so a store with requests in only one table still gives its latest; with
// none the result is empty.
std::optional<std::int64_t> history_store_t::latest_request()
{
    // In blocks, or in the rows of an older store.
    return one_number(prepare("SELECT max(latest) FROM (SELECT max(last) AS latest FROM blocks"
                              " UNION ALL SELECT max(instant) FROM requests)"),
        "reading its latest request");
}

// Removes each request whose local seconds lie before written_before, handing each one to removed
// first, from blocks and from the rows of older stores.
void history_store_t::remove_requests(
    std::int64_t written_before, const std::function<void(const log_line&, bool recovered)>& removed)
{
    // A request's instant lies within a day or so of the time its log wrote: two days after
    // `written_before` bound the candidates by instant, so that the indexes narrow the search.
    const std::int64_t instant_bound = written_before + 2 * 86400;
    // Every period that may hold a removed request is deleted before anything changes.
    forget_periods(INT64_MIN, instant_bound);
    auto is_removed = [&](const log_line& line) { return line.time.local_seconds < written_before; };
    // Blocks: removed whole, or written again with the requests that stay.
    int code;
    // The ids are gathered whole before any block changes, so that the search is not being stepped
    // while its table is written.
    std::vector<std::int64_t> candidates;
    sqlite3_stmt* query = prepare("SELECT id FROM blocks WHERE first < ?1");
    sqlite3_bind_int64(query, 1, instant_bound);
    while ((code = sqlite3_step(query)) == SQLITE_ROW)
        candidates.push_back(sqlite3_column_int64(query, 0));
    sqlite3_reset(query);
    if (code != SQLITE_DONE)
        fail(code, "reading its requests");
    sqlite3_stmt* read = prepare("SELECT data FROM blocks WHERE id = ?1");
    sqlite3_stmt* drop = prepare("DELETE FROM blocks WHERE id = ?1");
    sqlite3_stmt* rewrite = prepare("UPDATE blocks SET first = ?2, last = ?3, requests = ?4, data = ?5 WHERE id = ?1");
    for (std::int64_t id : candidates) {
        history_block_writer kept;
        std::uint64_t gone = 0;
        sqlite3_bind_int64(read, 1, id);
        code = sqlite3_step(read);
        try {
            if (code == SQLITE_ROW)
                read_history_block(blob_view(read, 0), INT64_MIN, INT64_MAX, [&](const log_line& line, bool recovered) {
                    if (is_removed(line)) {
                        removed(line, recovered);
                        ++gone;
                    } else {
                        kept.add(line, recovered);
                    }
                });
        } catch (const damaged_bytes& damage) {
            sqlite3_reset(read);
            throw history_unusable("the history store " + file.string() + " is damaged: " + damage.what());
        }
        sqlite3_reset(read);
        if (code != SQLITE_ROW)
            fail(code, "reading its requests");
        // A block losing nothing is left as it is; one losing every request is deleted, otherwise
        // it is written again with only the rest and their new first, last and count.
        if (!gone)
            continue;
        sqlite3_stmt* change = kept.requests() ? rewrite : drop;
        sqlite3_bind_int64(change, 1, id);
        std::string data;
        if (kept.requests()) {
            sqlite3_bind_int64(change, 2, kept.first());
            sqlite3_bind_int64(change, 3, kept.last());
            sqlite3_bind_int64(change, 4, as_column(kept.requests()));
            data = kept.finish();
            // data lives until the step below, as SQLITE_STATIC requires.
            sqlite3_bind_blob(change, 5, blob_data(data), static_cast<int>(data.size()), SQLITE_STATIC);
        }
        code = sqlite3_step(change);
        sqlite3_reset(change);
        if (code != SQLITE_DONE)
            fail(code, "removing old requests");
    }

    // Rows of the versions before blocks (the blocks left hold none of the requests removed).
    replay(INT64_MIN, instant_bound - 1, [&](const log_line& line, bool recovered) {
        if (is_removed(line))
            removed(line, recovered);
    });
    // The instant bound lets the index narrow the rows, and the local time test matches
    // is_removed, since local seconds are the instant plus offset_minutes times 60. The replay
    // above runs first so that the rows are reported before they go.
    sqlite3_stmt* rows = prepare("DELETE FROM requests WHERE instant < ?2 AND instant + offset_minutes * 60 < ?1");
    sqlite3_bind_int64(rows, 1, written_before);
    sqlite3_bind_int64(rows, 2, instant_bound);
    code = sqlite3_step(rows);
    sqlite3_reset(rows);
    if (code != SQLITE_DONE)
        fail(code, "removing old requests");
}

void history_store_t::remove_bucket(std::int64_t start)
{
    // A period starting exactly at the bucket's start is deleted with it.
    forget_periods(start, start);
    sqlite3_stmt* statement = prepare("DELETE FROM buckets WHERE start = ?1");
    sqlite3_bind_int64(statement, 1, start);
    int code = sqlite3_step(statement);
    sqlite3_reset(statement);
    if (code != SQLITE_DONE)
        fail(code, "removing a bucket");
}

void history_store_t::begin_file()
{
    // A savepoint nested in the run's transaction, under a fixed name: each begin_file must be
    // followed by keep_file or undo_file before the next.
    execute("SAVEPOINT file");
}

void history_store_t::keep_file()
{
    execute("RELEASE file");
}

void history_store_t::undo_file()
{
    // Rolling back to a savepoint keeps it open, so it is released after.
    execute("ROLLBACK TO file");
    execute("RELEASE file");
}

void history_store_t::commit()
{
    // in_transaction is cleared only once COMMIT succeeds, so that a failed commit is still rolled
    // back by the destructor.
    execute("COMMIT");
    in_transaction = false;
}

} // namespace logparser
