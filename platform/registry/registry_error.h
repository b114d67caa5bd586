// Translation of the store's failures (SQLite result codes, system errors) into the Windows
// error codes the registry calls return.
#pragma once

#include <system_error>

#include "common/wintypes.h"
#include "registry/store_access.h"

struct sqlite3;

// The Windows error code for an SQLite result code (extended or primary) and the system error
// number SQLite saw with it.
LONG registry_error_from_sqlite(int sqlite_code, int system_errno, store_access access);
// The Windows error code for a failed file system call (creating the store's folder).
LONG registry_error_from_system(const std::error_code& error);
// Throws win32_error for the connection's last failure.
[[noreturn]] void throw_store_error(sqlite3* db, int sqlite_code, store_access access);
