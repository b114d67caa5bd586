// RAII wrappers for SQLite connections, statements and transactions.
#include "registry/sqlite_db.h"

#include <cassert>

#include "registry/registry_error.h"

// Write sessions add SQLITE_OPEN_CREATE so a missing file is made; read sessions open an existing
// file only, so a missing one fails instead of leaving an empty file behind. Failures are thrown
// with the access kind given here, so the same SQLite code reads as a read or a write failure.
sqlite_db_t::sqlite_db_t(const std::filesystem::path& file, store_access access, int busy_timeout_ms)
    : access_(access)
{
    int const flags
        = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (access == store_access::write ? SQLITE_OPEN_CREATE : 0);
    sqlite3* raw = nullptr;
    int const result = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    db.reset(raw); // closed even when the open failed
    // SQLite hands back a handle even for most failed opens, and its extended code is more exact
    // than the returned one; the returned code is used only when no handle was made.
    if (result != SQLITE_OK)
        throw_store_error(raw, raw ? sqlite3_extended_errcode(raw) : result, access);
    // Every later failure on this connection then carries the extended code to throw_store_error.
    sqlite3_extended_result_codes(raw, 1);
    // A statement that meets another connection's lock retries for up to this long before failing
    // with a busy code.
    sqlite3_busy_timeout(raw, busy_timeout_ms);
}

// sqlite3_exec runs every statement in the text in turn; no error message is collected, only the
// code is passed on.
void sqlite_db_t::execute(const char* sql)
{
    if (int result = sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr); result != SQLITE_OK)
        fail(result);
}

// Uses the access kind current at the moment of failure, which set_access may have changed since
// the connection opened.
void sqlite_db_t::fail(int sqlite_code) const
{
    throw_store_error(db.get(), sqlite_code, access_);
}

namespace {

// The text is passed with its length, so the view needs no terminating NUL. The handle is wrapped
// before the result is checked, so it is finalized when fail throws.
sqlite_stmt_ptr prepare(const sqlite_db_t& db, std::string_view sql, unsigned flags)
{
    sqlite3_stmt* raw = nullptr;
    int const result = sqlite3_prepare_v3(db.get(), sql.data(), static_cast<int>(sql.size()), flags, &raw, nullptr);
    sqlite_stmt_ptr statement(raw);
    if (result != SQLITE_OK)
        db.fail(result);
    return statement;
}

} // namespace

// Looks up the text without building a string, through the transparent hash. The first use
// prepares and caches the statement; while that cached one is borrowed by a live statement of the
// same text, a private one is prepared and finalized with this object.
sqlite_statement_t::sqlite_statement_t(const sqlite_db_t& db, std::string_view sql)
    : db(&db)
{
    auto found = db.statements.find(sql);
    if (found == db.statements.end()) {
        auto prepared = prepare(db, sql, SQLITE_PREPARE_PERSISTENT);
        found = db.statements.emplace(std::string(sql), sqlite_db_t::cached_statement { std::move(prepared) }).first;
    }
    if (found->second.in_use) {
        owned = prepare(db, sql, 0);
        statement = owned.get();
        return;
    }
    found->second.in_use = true;
    // Points into the map's node, which stays put when the map grows, so the destructor can clear
    // the flag later.
    cache_in_use = &found->second.in_use;
    statement = found->second.statement.get();
}

sqlite_statement_t::~sqlite_statement_t()
{
    // A statement left mid-way would keep its read lock; bound values would leak into the next use.
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    // Only a cached statement is given back; an owned one is finalized by its unique pointer.
    if (cache_in_use)
        *cache_in_use = false;
}

// Parameter indexes count from 1, as in SQLite.
sqlite_statement_t& sqlite_statement_t::bind(int index, sqlite3_int64 value)
{
    if (int result = sqlite3_bind_int64(statement, index, value); result != SQLITE_OK)
        db->fail(result);
    return *this;
}

sqlite_statement_t& sqlite_statement_t::bind(int index, std::string_view text)
{
    // An empty view may carry a null pointer, which SQLite would bind as NULL.
    const char* data = text.empty() ? "" : text.data();
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end before the statement is
    // stepped.
    int const result = sqlite3_bind_text(statement, index, data, static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (result != SQLITE_OK)
        db->fail(result);
    return *this;
}

sqlite_statement_t& sqlite_statement_t::bind(int index, std::span<const BYTE> blob)
{
    // A null data pointer would bind NULL, so an empty blob is bound as a zero-length blob
    // instead.
    int const result = blob.empty()
        ? sqlite3_bind_zeroblob(statement, index, 0)
        : sqlite3_bind_blob(statement, index, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT);
    if (result != SQLITE_OK)
        db->fail(result);
    return *this;
}

bool sqlite_statement_t::step()
{
    int const result = sqlite3_step(statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    // Any result but a row or the end throws, so no path returns past this point.
    db->fail(result);
}

void sqlite_statement_t::run()
{
    while (step()) { }
}

// Lets one borrowed statement be bound and run again without giving it back.
void sqlite_statement_t::reset()
{
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
}

sqlite3_int64 sqlite_statement_t::integer(int column) const
{
    return sqlite3_column_int64(statement, column);
}

// A NULL column yields a null pointer and becomes an empty string; the text is fetched before its
// byte count so the count is of the UTF-8 form.
std::string sqlite_statement_t::text(int column) const
{
    auto const* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    int const size = sqlite3_column_bytes(statement, column);
    return data ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::vector<BYTE> sqlite_statement_t::blob(int column) const
{
    auto const* data = static_cast<const BYTE*>(sqlite3_column_blob(statement, column));
    int const size = sqlite3_column_bytes(statement, column);
    return data ? std::vector<BYTE>(data, data + size) : std::vector<BYTE>();
}

// BEGIN IMMEDIATE takes the write lock at once, waiting up to the busy timeout; a deferred BEGIN
// takes locks only when the first statement reads or writes.
sqlite_transaction_t::sqlite_transaction_t(sqlite_db_t& db, transaction_kind kind)
    : db(&db)
{
    db.execute(kind == transaction_kind::immediate ? "BEGIN IMMEDIATE" : "BEGIN");
    open = true;
}

sqlite_transaction_t::~sqlite_transaction_t()
{
    // Called directly rather than through execute, because a destructor must not throw; the result
    // of the rollback is not checked.
    if (open)
        sqlite3_exec(db->get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

// When COMMIT throws, open stays true and the destructor rolls the transaction back.
void sqlite_transaction_t::commit()
{
    assert(open); // a transaction commits once
    db->execute("COMMIT");
    open = false;
}
