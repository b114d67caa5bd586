// Each thread keeps its connection to the store file between registry calls, with its prepared
// statements, so a call pays for its query and not for opening the file, reading the schema and
// preparing statements again. The connection holds no lock between sessions, so other threads
// and processes read and write as before.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "registry/sqlite_db.h"

// Which file a path named when it was looked at: a store deleted and made again at the same
// path is another file.
struct store_file_identity {
    dev_t device { 0 };
    ino_t inode { 0 };
    bool operator==(const store_file_identity&) const = default;
};

// The identity of the file at `file`, or nothing when there is none (or it cannot be looked at).
// `size`, when given, receives the file's length in bytes.
std::optional<store_file_identity> identify_store_file(const std::filesystem::path& file, std::int64_t* size = nullptr);

// The use of a connection for one session: this thread's kept connection when it is free and
// still names the file at the path, else a new one (kept for the next session when the kept one
// is free). Returned on destruction.
class connection_lease_t {
public:
    // Opens the connection as sqlite_db_t does; the file exists afterwards for a writer.
    // `current` is what identify_store_file(file) just gave.
    static connection_lease_t acquire(const std::filesystem::path& file, const std::optional<store_file_identity>& current,
        store_access access, int busy_timeout_ms);

    connection_lease_t(connection_lease_t&& other) noexcept;
    connection_lease_t& operator=(connection_lease_t&&) = delete;
    ~connection_lease_t();

    sqlite_db_t& db() const noexcept { return *connection; }
    // Tells connections apart over the process's life, even when one is opened where another was.
    std::uint64_t serial() const noexcept { return serial_; }
    // The file the connection was found naming at the path; none for a private connection to
    // a file that vanished as it was opened.
    std::optional<store_file_identity> identity() const noexcept { return identity_; }
    // The first bytes of the kept connection's file through a shared mapping: reading the
    // header there costs no system call and shows every commit of any process at once, since
    // the mapping is the file's page cache. Null for a private connection, and when the file,
    // `file_size` bytes long as just looked at, is shorter than SQLite's 100-byte header (so
    // nothing is read past its end) or cannot be mapped.
    const volatile unsigned char* mapped_header(std::int64_t file_size) const noexcept;

private:
    connection_lease_t() = default;

    sqlite_db_t* connection { nullptr };
    std::unique_ptr<sqlite_db_t> own; // a connection of this session only
    bool* kept_in_use { nullptr };
    std::uint64_t serial_ { 0 };
    std::optional<store_file_identity> identity_;
};
