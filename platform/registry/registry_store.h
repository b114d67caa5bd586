// One session with a registry store file: keys in a tree below three roots, typed values in
// keys. A session opened for writing holds the store's write lock (BEGIN IMMEDIATE) from
// construction to commit(), so concurrent writers in other processes wait for each other and
// none loses a change; a reading session sees one consistent state.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "registry/kept_connection.h"
#include "win32/registry.h"
#include "registry/sqlite_db.h"

using key_id = std::int64_t;

// The roots' fixed ids, in the order of the predefined keys' numbers.
constexpr key_id classes_root_id = 1;
constexpr key_id current_user_id = 2;
constexpr key_id local_machine_id = 3;
constexpr bool is_root_id(key_id id) noexcept
{
    return id >= classes_root_id && id <= local_machine_id;
}

struct stored_value {
    std::string name;
    DWORD type { REG_NONE };
    std::vector<BYTE> data;
};

struct key_counts {
    DWORD sub_keys { 0 };
    DWORD max_sub_key_length { 0 }; // bytes, without a terminating NUL
    DWORD values { 0 };
    DWORD max_value_name_length { 0 }; // bytes, without a terminating NUL
    DWORD max_value_length { 0 }; // bytes
};

class registry_store_t {
public:
    // Reading a store whose file does not exist yet sees an empty store and creates nothing.
    static registry_store_t open_for_reading(const std::filesystem::path& file);
    // Creates the file when missing, and the default store's folders; a store named by
    // $BRIMVALE_REGISTRY in a missing folder gives ERROR_PATH_NOT_FOUND. ERROR_ACCESS_DENIED
    // when it cannot be written, ERROR_BUSY when another process holds it beyond the wait.
    static registry_store_t open_for_writing(const std::filesystem::path& file);

    registry_store_t(registry_store_t&& other) noexcept;
    ~registry_store_t();

    bool key_exists(key_id key) const;
    std::optional<key_id> find_key(key_id parent, std::span<const std::string_view> path) const;
    bool has_sub_keys(key_id key) const;
    key_counts counts(key_id key) const;
    // The index-th sub-key name or value in name order.
    std::optional<std::string> sub_key_at(key_id key, DWORD index) const;
    std::optional<stored_value> value_at(key_id key, DWORD index) const;
    std::optional<stored_value> find_value(key_id key, std::string_view name) const;

    // Writing sessions only. Returns the key and whether it was created.
    std::pair<key_id, bool> create_key(key_id parent, std::span<const std::string_view> path);
    void set_value(key_id key, std::string_view name, DWORD type, std::span<const BYTE> data);
    bool delete_value(key_id key, std::string_view name);
    // Removes the key's values and every key below it, and the key itself unless keep_key.
    void delete_tree(key_id key, bool keep_key);

    // Makes a writing session's changes visible and durable; without it they are rolled back.
    void commit();

private:
    registry_store_t() = default;

    std::optional<connection_lease_t> connection; // none: a store file that does not exist, read as empty
    sqlite_db_t* db { nullptr };
    std::unique_ptr<sqlite_transaction_t> transaction; // ends before the connection is returned
    bool has_schema { false };
};

// One state of the store at `file` as this thread sees it. Two equal stamps taken one after the
// other mean that nothing changed the store in between, in this process or in another, so what
// was read from it after the first is still true; taking one costs no query of the store's
// contents, only a look at the file and its change counter.
struct store_stamp_t {
    std::filesystem::path file;
    std::optional<store_file_identity> identity; // none: no store file
    std::uint64_t connection { 0 };
    // The header's change counter (any commit changes it), or else SQLite's data version (a
    // commit of another connection changes it).
    sqlite3_int64 version { 0 };
    bool version_from_header { false };
    std::uint64_t local_commits { 0 }; // changes when a session of this process commits
    bool operator==(const store_stamp_t&) const = default;
};

store_stamp_t store_stamp(const std::filesystem::path& file);
