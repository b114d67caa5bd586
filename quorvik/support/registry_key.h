// An open key of the registry store, closed with the object. Failures raise the Windows error
// with the store's code (1804 for a value of another type than asked).
#pragma once

#include <string>

#include "platform/registry.h"

// The product's key under HKEY_LOCAL_MACHINE.
inline constexpr const char* product_key_path = "Software\\Brimvale Analyzer";

class registry_key_t {
public:
    enum class disposition { open_existing, create_missing };

    // Opens (or, with create_missing, creates) `sub_key` below `parent` with all access rights.
    registry_key_t(HKEY parent, const char* sub_key, disposition how = disposition::open_existing);
    ~registry_key_t();
    registry_key_t(const registry_key_t&) = delete;
    registry_key_t& operator=(const registry_key_t&) = delete;

    // A REG_SZ or REG_EXPAND_SZ value as stored, up to its NUL.
    std::string string_value(const char* name) const;
    DWORD dword_value(const char* name) const;
    // Whether a value of that name exists, of any type.
    bool has_value(const char* name) const;
    DWORD value_count() const;

    void set_string(const char* name, const std::string& data);
    void set_dword(const char* name, DWORD data);

    HKEY get() const { return key; }

private:
    HKEY key { nullptr };
};

// "RootDirectory" of the product's key.
std::string read_root_directory();
