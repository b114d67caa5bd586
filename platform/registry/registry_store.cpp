// The registry store on SQLite.
#include "registry/registry_store.h"

#include <atomic>
#include <cassert>
#include <system_error>
#include <utility>

#include "common/win32_error.h"
#include "registry/registry_error.h"
#include "registry/store_location.h"

namespace {

constexpr sqlite3_int64 schema_version = 1;

// Commits of this process's writing sessions: a connection's data version does not change for
// its own commits, so stamps count them here.
std::atomic<std::uint64_t> local_commits { 0 };

// Names compare without regard to ASCII case (NOCASE), as registry names do; a name keeps the
// spelling it was created with. Ids are never reused (AUTOINCREMENT), so a handle to a deleted
// key cannot reach a new key that happens to get the same id.
constexpr const char* schema_sql = R"sql(
CREATE TABLE IF NOT EXISTS registry_key (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    parent INTEGER NOT NULL,
    name TEXT NOT NULL COLLATE NOCASE,
    UNIQUE (parent, name));
CREATE TABLE IF NOT EXISTS registry_value (
    key INTEGER NOT NULL,
    name TEXT NOT NULL COLLATE NOCASE,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY (key, name)) WITHOUT ROWID;
INSERT OR IGNORE INTO registry_key (id, parent, name) VALUES
    (1, 0, 'HKEY_CLASSES_ROOT'), (2, 0, 'HKEY_CURRENT_USER'), (3, 0, 'HKEY_LOCAL_MACHINE');
PRAGMA user_version = 1;
)sql";

sqlite3_int64 stored_schema_version(const sqlite_db_t& db)
{
    sqlite_statement_t query(db, "PRAGMA user_version");
    return query.step() ? query.integer(0) : 0;
}

void require_known_schema(sqlite3_int64 version)
{
    // A store written by a later version of this system: better refuse than misread it.
    if (version > schema_version)
        throw win32_error(ERROR_BADDB);
}

stored_value read_value(const sqlite_statement_t& row)
{
    return { row.text(0), static_cast<DWORD>(row.integer(1)), row.blob(2) };
}

// Every key below `key` (inclusive) as a recursive table "tree".
constexpr std::string_view tree_cte
    = "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL "
      "SELECT registry_key.id FROM registry_key JOIN tree ON registry_key.parent = tree.id) ";

// The file change counter of the database header, which every commit of any connection
// increments in the rollback-journal mode the store uses, from bytes 18 (the write version: 2 in
// WAL mode) to 27 (the counter, big-endian at 24). Read where the kept connection maps the
// header, it costs no system call; asking SQLite for its data version takes and drops a lock
// and looks for a journal, several system calls. A counter read while a writer is committing
// may already show the new value; the reader then reads the store through SQLite, which waits
// for the commit. Nothing in WAL mode, where the counter does not follow commits.
std::optional<sqlite3_int64> counter_of(const volatile unsigned char* from_byte_18)
{
    unsigned char bytes[10];
    for (int i = 0; i < 10; ++i)
        bytes[i] = from_byte_18[i];
    if (bytes[0] == 2)
        return std::nullopt;
    return (sqlite3_int64 { bytes[6] } << 24) | (bytes[7] << 16) | (bytes[8] << 8) | bytes[9];
}

// The same counter read through the connection's own file, for a connection without a mapping.
std::optional<sqlite3_int64> change_counter(const sqlite_db_t& db)
{
    sqlite3_file* handle = nullptr;
    if (sqlite3_file_control(db.get(), "main", SQLITE_FCNTL_FILE_POINTER, &handle) != SQLITE_OK || !handle
        || !handle->pMethods)
        return std::nullopt;
    unsigned char header[10] {};
    int const result = handle->pMethods->xRead(handle, header, sizeof header, 18);
    if (result == SQLITE_IOERR_SHORT_READ)
        return 0; // a file not written yet; SQLite filled the rest with zeros
    if (result != SQLITE_OK)
        return std::nullopt;
    return counter_of(header);
}

} // namespace

registry_store_t registry_store_t::open_for_reading(const std::filesystem::path& file)
{
    registry_store_t store;
    auto const identity = identify_store_file(file);
    if (!identity)
        return store;
    store.connection.emplace(connection_lease_t::acquire(file, identity, store_access::read, registry_store_wait_ms()));
    store.db = &store.connection->db();
    store.transaction = std::make_unique<sqlite_transaction_t>(*store.db, transaction_kind::deferred);
    auto const version = stored_schema_version(*store.db);
    require_known_schema(version);
    store.has_schema = version == schema_version;
    return store;
}

registry_store_t registry_store_t::open_for_writing(const std::filesystem::path& file)
{
    if (file.has_parent_path()) {
        std::error_code error;
        if (!registry_store_named_by_environment())
            std::filesystem::create_directories(file.parent_path(), error);
        else if (!std::filesystem::is_directory(file.parent_path(), error) && !error)
            error = std::make_error_code(std::errc::no_such_file_or_directory);
        if (error)
            throw win32_error(registry_error_from_system(error));
    }
    registry_store_t store;
    store.connection.emplace(
        connection_lease_t::acquire(file, identify_store_file(file), store_access::write, registry_store_wait_ms()));
    store.db = &store.connection->db();
    // SQLite falls back to reading a file it may not write; a writer must know at once.
    if (store.db->is_read_only())
        throw win32_error(ERROR_ACCESS_DENIED);
    store.transaction = std::make_unique<sqlite_transaction_t>(*store.db, transaction_kind::immediate);
    auto const version = stored_schema_version(*store.db);
    require_known_schema(version);
    if (version < schema_version)
        store.db->execute(schema_sql);
    store.has_schema = true;
    return store;
}

registry_store_t::registry_store_t(registry_store_t&& other) noexcept
    : connection(std::move(other.connection))
    , db(std::exchange(other.db, nullptr))
    , transaction(std::move(other.transaction))
    , has_schema(other.has_schema)
{
    other.connection.reset();
}

registry_store_t::~registry_store_t()
{
    transaction.reset(); // rolls back what was not committed, before the connection is given back
}

void registry_store_t::commit()
{
    assert(transaction); // only a session on an existing file commits
    transaction->commit();
    if (db->access() == store_access::write)
        ++local_commits;
}

store_stamp_t store_stamp(const std::filesystem::path& file)
{
    store_stamp_t stamp;
    stamp.file = file;
    // Read before the change counter: a commit in between makes the next stamp differ.
    stamp.local_commits = local_commits.load();
    std::int64_t size = 0;
    auto const identity = identify_store_file(file, &size);
    if (!identity)
        return stamp;
    auto lease = connection_lease_t::acquire(file, identity, store_access::read, registry_store_wait_ms());
    stamp.identity = lease.identity();
    stamp.connection = lease.serial();
    auto const* header = lease.mapped_header(size);
    if (auto counter = header ? counter_of(header + 18) : change_counter(lease.db())) {
        stamp.version = *counter;
        stamp.version_from_header = true;
        return stamp;
    }
    sqlite_statement_t query(lease.db(), "PRAGMA data_version");
    stamp.version = query.step() ? query.integer(0) : 0;
    return stamp;
}

bool registry_store_t::key_exists(key_id key) const
{
    if (is_root_id(key))
        return true;
    if (!has_schema)
        return false;
    sqlite_statement_t query(*db, "SELECT 1 FROM registry_key WHERE id = ?1");
    return query.bind(1, key).step();
}

std::optional<key_id> registry_store_t::find_key(key_id parent, std::span<const std::string_view> path) const
{
    if (path.empty())
        return key_exists(parent) ? std::optional(parent) : std::nullopt;
    if (!has_schema)
        return std::nullopt;
    sqlite_statement_t query(*db, "SELECT id FROM registry_key WHERE parent = ?1 AND name = ?2");
    key_id current = parent;
    for (auto name : path) {
        query.reset();
        if (!query.bind(1, current).bind(2, name).step())
            return std::nullopt;
        current = query.integer(0);
    }
    return current;
}

bool registry_store_t::has_sub_keys(key_id key) const
{
    if (!has_schema)
        return false;
    sqlite_statement_t query(*db, "SELECT 1 FROM registry_key WHERE parent = ?1 LIMIT 1");
    return query.bind(1, key).step();
}

key_counts registry_store_t::counts(key_id key) const
{
    key_counts result;
    if (!has_schema)
        return result;
    // Lengths in bytes of the UTF-8 text, the unit of the narrow calls' buffers.
    sqlite_statement_t keys(
        *db, "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM registry_key WHERE parent = ?1");
    keys.bind(1, key).step();
    result.sub_keys = static_cast<DWORD>(keys.integer(0));
    result.max_sub_key_length = static_cast<DWORD>(keys.integer(1));
    sqlite_statement_t values(*db,
        "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0), coalesce(max(length(data)), 0) "
        "FROM registry_value WHERE key = ?1");
    values.bind(1, key).step();
    result.values = static_cast<DWORD>(values.integer(0));
    result.max_value_name_length = static_cast<DWORD>(values.integer(1));
    result.max_value_length = static_cast<DWORD>(values.integer(2));
    return result;
}

std::optional<std::string> registry_store_t::sub_key_at(key_id key, DWORD index) const
{
    if (!has_schema)
        return std::nullopt;
    sqlite_statement_t query(*db, "SELECT name FROM registry_key WHERE parent = ?1 ORDER BY name LIMIT 1 OFFSET ?2");
    if (!query.bind(1, key).bind(2, sqlite3_int64 { index }).step())
        return std::nullopt;
    return query.text(0);
}

std::optional<stored_value> registry_store_t::value_at(key_id key, DWORD index) const
{
    if (!has_schema)
        return std::nullopt;
    sqlite_statement_t query(
        *db, "SELECT name, type, data FROM registry_value WHERE key = ?1 ORDER BY name LIMIT 1 OFFSET ?2");
    if (!query.bind(1, key).bind(2, sqlite3_int64 { index }).step())
        return std::nullopt;
    return read_value(query);
}

std::optional<stored_value> registry_store_t::find_value(key_id key, std::string_view name) const
{
    if (!has_schema)
        return std::nullopt;
    sqlite_statement_t query(*db, "SELECT name, type, data FROM registry_value WHERE key = ?1 AND name = ?2");
    if (!query.bind(1, key).bind(2, name).step())
        return std::nullopt;
    return read_value(query);
}

std::pair<key_id, bool> registry_store_t::create_key(key_id parent, std::span<const std::string_view> path)
{
    assert(db && db->access() == store_access::write); // only a writing session changes the store
    sqlite_statement_t find(*db, "SELECT id FROM registry_key WHERE parent = ?1 AND name = ?2");
    sqlite_statement_t insert(*db, "INSERT INTO registry_key (parent, name) VALUES (?1, ?2)");
    key_id current = parent;
    bool created = false;
    for (auto name : path) {
        find.reset();
        if (find.bind(1, current).bind(2, name).step()) {
            current = find.integer(0);
            created = false;
        } else {
            insert.reset();
            insert.bind(1, current).bind(2, name).run();
            current = sqlite3_last_insert_rowid(db->get());
            created = true;
        }
    }
    return { current, created };
}

void registry_store_t::set_value(key_id key, std::string_view name, DWORD type, std::span<const BYTE> data)
{
    assert(db && db->access() == store_access::write); // only a writing session changes the store
    sqlite_statement_t upsert(*db,
        "INSERT INTO registry_value (key, name, type, data) VALUES (?1, ?2, ?3, ?4) "
        "ON CONFLICT (key, name) DO UPDATE SET type = excluded.type, data = excluded.data");
    upsert.bind(1, key).bind(2, name).bind(3, sqlite3_int64 { type }).bind(4, data).run();
}

bool registry_store_t::delete_value(key_id key, std::string_view name)
{
    assert(db && db->access() == store_access::write); // only a writing session changes the store
    sqlite_statement_t remove(*db, "DELETE FROM registry_value WHERE key = ?1 AND name = ?2");
    remove.bind(1, key).bind(2, name).run();
    return sqlite3_changes(db->get()) > 0;
}

void registry_store_t::delete_tree(key_id key, bool keep_key)
{
    assert(db && db->access() == store_access::write); // only a writing session changes the store
    sqlite_statement_t values(*db, std::string(tree_cte) + "DELETE FROM registry_value WHERE key IN tree");
    values.bind(1, key).run();
    // The roots are never removed, only emptied.
    sqlite_statement_t keys(
        *db, std::string(tree_cte) + "DELETE FROM registry_key WHERE id IN tree AND NOT (id = ?1 AND ?2) AND id > 3");
    keys.bind(1, key).bind(2, sqlite3_int64 { keep_key }).run();
}
