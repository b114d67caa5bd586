// RAII wrappers for the SQLite connection, its prepared statements and its transactions. Every
// failure throws win32_error with the code registry_error_from_sqlite gives.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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
    // A kept connection serves reading and writing sessions in turn; failures are reported as
    // the current session's kind.
    void set_access(store_access access) noexcept { access_ = access; }

private:
    friend class sqlite_statement_t;
    struct cached_statement {
        sqlite_stmt_ptr statement;
        bool in_use { false };
    };

    struct text_hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view> {}(text); }
    };

    sqlite_db_ptr db;
    store_access access_ { store_access::read };
    // Statements prepared once per connection and reused by every session, by their text.
    // Declared after db, so they are finalized before the connection closes.
    mutable std::unordered_map<std::string, cached_statement, text_hash, std::equal_to<>> statements;
};

// A prepared statement; values are always bound, never pasted into the text. The statement is
// borrowed from the connection's cache and given back reset, so preparing it is paid once.
class sqlite_statement_t {
public:
    sqlite_statement_t(const sqlite_db_t& db, std::string_view sql);
    ~sqlite_statement_t();
    sqlite_statement_t(const sqlite_statement_t&) = delete;
    sqlite_statement_t& operator=(const sqlite_statement_t&) = delete;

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
    sqlite3_stmt* statement { nullptr };
    bool* cache_in_use { nullptr }; // the cache entry borrowed, null for a statement of our own
    sqlite_stmt_ptr owned; // when the cached one is busy (the same text used twice at once)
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
