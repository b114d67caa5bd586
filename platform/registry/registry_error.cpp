// Translation of the store's failures into Windows error codes.
#include "registry/registry_error.h"

#include <cerrno>
#include <sqlite3.h>

#include "common/win32_error.h"

namespace {

bool is_permission_errno(int system_errno)
{
    return system_errno == EACCES || system_errno == EPERM || system_errno == EROFS;
}

} // namespace

LONG registry_error_from_sqlite(int sqlite_code, int system_errno, store_access access)
{
    LONG const failed_io = access == store_access::write ? ERROR_CANTWRITE : ERROR_CANTREAD;
    switch (sqlite_code & 0xFF) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
        return ERROR_SUCCESS;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    case SQLITE_CANTOPEN:
        // A writer has made the store's folder already, so a file it cannot open or create is
        // one it may not write (SQLite retries read-only and reports that attempt's errno).
        if (access == store_access::write || is_permission_errno(system_errno))
            return ERROR_ACCESS_DENIED;
        if (system_errno == ENOENT || system_errno == ENOTDIR)
            return ERROR_PATH_NOT_FOUND;
        return ERROR_CANTOPEN;
    case SQLITE_IOERR:
        return is_permission_errno(system_errno) ? ERROR_ACCESS_DENIED : failed_io;
    case SQLITE_NOMEM:
        return ERROR_OUTOFMEMORY;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
        return ERROR_BADDB;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    case SQLITE_TOOBIG:
    case SQLITE_RANGE:
        return ERROR_INVALID_PARAMETER;
    default:
        // A full disk, a lock protocol failure: the store could not be read or written this time.
        return failed_io;
    }
}

LONG registry_error_from_system(const std::error_code& error)
{
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted
        || error == std::errc::read_only_file_system)
        return ERROR_ACCESS_DENIED;
    if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
        return ERROR_PATH_NOT_FOUND;
    if (error == std::errc::not_enough_memory)
        return ERROR_OUTOFMEMORY;
    return ERROR_CANTWRITE;
}

void throw_store_error(sqlite3* db, int sqlite_code, store_access access)
{
    int const system_errno = db ? sqlite3_system_errno(db) : 0;
    throw win32_error(registry_error_from_sqlite(sqlite_code, system_errno, access));
}
