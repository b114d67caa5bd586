/*
 * Owns one open HKEY: the constructor opens or creates it, the destructor closes it, and each
 * accessor turns a failing registry return code into a thrown Windows error through check_win32,
 * so callers never see a raw status.
 */
#include "support/registry_key.h"

#include "common/win32_error.h"

registry_key_t::registry_key_t(HKEY parent, const char* sub_key, disposition how)
{
    // RegCreateKeyExA also opens the key when it already exists, so create_missing never fails
    // just because the key is there.
    if (how == disposition::create_missing)
        check_win32(RegCreateKeyExA(
            parent, sub_key, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    else
        check_win32(RegOpenKeyExA(parent, sub_key, 0, KEY_ALL_ACCESS, &key));
}

registry_key_t::~registry_key_t()
{
    RegCloseKey(key);
}

std::string registry_key_t::string_value(const char* name) const
{
    DWORD type = REG_NONE;
    DWORD size = 0;
    check_win32(RegQueryValueExA(key, name, nullptr, &type, nullptr, &size));
    // The type is checked before any data is read, so a DWORD value raises 1804 instead of coming
    // back as bytes.
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw win32_error(ERROR_INVALID_DATATYPE);
    std::string data(size, '\0');
    check_win32(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size));
    // The stored size can count a terminating NUL; cutting at the first NUL drops it, so a stored
    // "C:\Q" plus NUL (5 bytes) returns "C:\Q".
    data.resize(size);
    if (auto end = data.find('\0'); end != std::string::npos)
        data.resize(end);
    return data;
}

DWORD registry_key_t::dword_value(const char* name) const
{
    DWORD type = REG_NONE;
    DWORD data = 0;
    DWORD size = sizeof data;
    check_win32(RegGetValueA(key, nullptr, name, RRF_RT_REG_DWORD, &type, &data, &size));
    return data;
}

bool registry_key_t::has_value(const char* name) const
{
    // Any failure counts as absent, not only a missing value.
    return RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

DWORD registry_key_t::value_count() const
{
    DWORD values = 0;
    check_win32(RegQueryInfoKeyA(
        key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr, nullptr));
    return values;
}

void registry_key_t::set_string(const char* name, const std::string& data)
{
    // The size includes one byte more than the text so the terminating NUL is stored with the
    // value.
    check_win32(RegSetValueExA(
        key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()), static_cast<DWORD>(data.size() + 1)));
}

void registry_key_t::set_dword(const char* name, DWORD data)
{
    check_win32(RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data));
}

std::string read_root_directory()
{
    return registry_key_t(HKEY_LOCAL_MACHINE, product_key_path).string_value("RootDirectory");
}
