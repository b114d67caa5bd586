// RAII wrappers for the SQLite connection, its prepared statements and its transactions. Every
// failure throws win32_error with the code registry_error_from_sqlite gives.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <sqlite3.h>

#include "common/wintypes.h"
#include "registry/store_access.h"

struct sqlite_db_close {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using sqlite_db_ptr = std::unique_ptr<sqlite3, sqlite_db_close>;

struct sqlite_stmt_finalize {
    void operator()(sqlite3_stmt* statement) const noexcept { sqlite3_finalize(statement); }
};
using sqlite_stmt_ptr = std::unique_ptr<sqlite3_stmt, sqlite_stmt_finalize>;

// One connection to a database file, opened for reading or for writing.
class sqlite_db_t {
public:
    // Opens an existing file (read) or creates it (write); waits up to busy_timeout_ms for
    // another process's lock before giving up.
    sqlite_db_t(const std::filesystem::path& file, store_access access, int busy_timeout_ms);

    sqlite3* get() const noexcept { return db.get(); }
    store_access access() const noexcept { return access_; }
    bool is_read_only() const noexcept { return sqlite3_db_readonly(db.get(), "main") == 1; }

    // Runs statements that take no parameters and return no rows.
    void execute(const char* sql);
    [[noreturn]] void fail(int sqlite_code) const;

private:
    sqlite_db_ptr db;
    store_access access_ { store_access::read };
};

// A prepared statement; values are always bound, never pasted into the text.
class sqlite_statement_t {
public:
    sqlite_statement_t(const sqlite_db_t& db, std::string_view sql);

    sqlite_statement_t& bind(int index, sqlite3_int64 value);
    sqlite_statement_t& bind(int index, std::string_view text);
    sqlite_statement_t& bind(int index, std::span<const BYTE> blob);
    // Steps once: true while a row is ready, false when the statement is done.
    bool step();
    // Steps to the end of a statement that returns no rows.
    void run();
    void reset();

    sqlite3_int64 integer(int column) const;
    std::string text(int column) const;
    std::vector<BYTE> blob(int column) const;

private:
    const sqlite_db_t* db { nullptr };
    sqlite_stmt_ptr statement;
};

enum class transaction_kind { deferred, immediate };

// BEGIN on construction; the destructor rolls back unless commit() ran.
class sqlite_transaction_t {
public:
    sqlite_transaction_t(sqlite_db_t& db, transaction_kind kind);
    ~sqlite_transaction_t();
    sqlite_transaction_t(const sqlite_transaction_t&) = delete;
    sqlite_transaction_t& operator=(const sqlite_transaction_t&) = delete;

    void commit();

private:
    sqlite_db_t* db { nullptr };
    bool open { false };
};
