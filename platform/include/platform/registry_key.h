// An open key of the registry store, for our own modules: open or create, read and write strings
// and numbers, enumerate, delete. Every failure throws win32_error with the registry's code:
// ERROR_FILE_NOT_FOUND (2) for a missing key or value, ERROR_INVALID_DATATYPE (1804) for a value
// of another type than asked, ERROR_ACCESS_DENIED (5) when the store cannot be written.
// Value names: empty names the key's default value. Strings are UTF-8.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/export.h"
#include "win32/registry.h"

// One value as stored: its type and its bytes (strings with their terminating NUL).
struct registry_value_t {
    std::string name;
    DWORD type { REG_NONE };
    std::vector<BYTE> data;
};

class PLATFORM_API registry_key_t {
public:
    // Opens an existing key; throws when it is missing.
    static registry_key_t open(HKEY parent, std::string_view sub_key, REGSAM access = KEY_READ);
    // Opens an existing key, or gives nothing when it is missing; other failures throw.
    static std::optional<registry_key_t> open_if_exists(HKEY parent, std::string_view sub_key,
                                                        REGSAM access = KEY_READ);
    // Opens the key, creating it and every missing key above it.
    static registry_key_t create(HKEY parent, std::string_view sub_key, REGSAM access = KEY_ALL_ACCESS);

    registry_key_t(registry_key_t&& other) noexcept;
    registry_key_t& operator=(registry_key_t&& other) noexcept;
    ~registry_key_t();

    // The open handle, for a call the toolkit does not wrap; it stays owned by this object.
    HKEY get() const noexcept { return key; }

    // A REG_SZ or REG_EXPAND_SZ value as stored (references are not expanded), up to its first
    // NUL. A value that grows between asking its size and reading it is read again.
    std::string read_string(std::string_view name) const;
    // The same, or nothing when the value is missing.
    std::optional<std::string> find_string(std::string_view name) const;
    // A REG_DWORD value.
    DWORD read_dword(std::string_view name) const;
    // A value of any type, as stored.
    registry_value_t read_value(std::string_view name) const;
    // Whether the value exists, of whatever type.
    bool has_value(std::string_view name) const;

    // Writes a string with its terminating NUL; `type` is REG_SZ or REG_EXPAND_SZ.
    void write_string(std::string_view name, std::string_view value, DWORD type = REG_SZ);
    void write_dword(std::string_view name, DWORD value);
    void write_value(std::string_view name, DWORD type, std::span<const BYTE> data);
    void delete_value(std::string_view name);

    // Names of the sub-keys and the values, in the store's stable (sorted) order.
    std::vector<std::string> sub_key_names() const;
    std::vector<registry_value_t> values() const;

private:
    explicit registry_key_t(HKEY key) noexcept : key(key) { }
    HKEY key { nullptr };
};

// Deletes a key and everything below it. A key that is not there is no failure: gives false.
PLATFORM_API bool delete_registry_tree(HKEY parent, std::string_view sub_key);
