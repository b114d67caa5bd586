/*
 * Wraps a registry key handle in an owning registry_key_t that opens or creates keys and reads,
 * writes, lists and deletes values through the ANSI registry API. Failures throw through
 * check_win32 or win32_error, except where a missing key or value is part of the answer, as in
 * open_if_exists, find_string, has_value and delete_registry_tree. Reads and listings size their
 * buffers from the registry first and retry with larger buffers when a writer grows the data
 * meanwhile. The destructor closes the handle, and moves hand it over.
 */
#include "platform/registry_key.h"

#include <algorithm>
#include <utility>

#include "common/win32_error.h"

namespace {

// The C API wants NUL-terminated names; an empty name is the default value.
std::string c_name(std::string_view name) { return std::string(name); }

// Both string types are returned as stored; REG_EXPAND_SZ text is not expanded.
bool is_string_type(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

std::string text_of(const std::vector<BYTE>& data)
{
    // Stored strings usually include their terminating NUL in the data size; cutting at the first
    // NUL drops it and anything after it, so bytes "ab\0" give "ab", while data without a NUL is
    // kept whole.
    std::string text(data.begin(), data.end());
    if (auto end = text.find('\0'); end != std::string::npos)
        text.resize(end);
    return text;
}

// Reads a value; gives the status instead of throwing, so a caller may treat a missing value.
LSTATUS query_value(HKEY key, const std::string& name, registry_value_t& value)
{
    value.name = name;
    // Another writer may grow the value between asking its size and reading it.
    for (;;) {
        DWORD size = 0;
        // This first call only asks for the size; a missing value ends here with
        // ERROR_FILE_NOT_FOUND.
        if (LSTATUS status = RegQueryValueExA(key, name.c_str(), nullptr, &value.type, nullptr, &size);
            status != ERROR_SUCCESS)
            return status;
        value.data.resize(size);
        LSTATUS status = RegQueryValueExA(key, name.c_str(), nullptr, &value.type, value.data.data(), &size);
        // The value grew after it was measured, so the loop measures it again.
        if (status == ERROR_MORE_DATA)
            continue;
        // On success the size is the number of bytes actually written, which may be less than
        // asked; on any other failure the data is emptied.
        value.data.resize(status == ERROR_SUCCESS ? size : 0);
        return status;
    }
}

// Largest subkey name, value name and value data of a key; the name lengths exclude the
// terminating NUL, so callers add 1.
struct key_sizes {
    DWORD max_sub_key { 0 };
    DWORD max_value_name { 0 };
    DWORD max_value_data { 0 };
};

key_sizes sizes_of(HKEY key)
{
    key_sizes sizes;
    check_win32(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, &sizes.max_sub_key, nullptr, nullptr,
                                 &sizes.max_value_name, &sizes.max_value_data, nullptr, nullptr));
    return sizes;
}

} // namespace

registry_key_t registry_key_t::open(HKEY parent, std::string_view sub_key, REGSAM access)
{
    HKEY key = nullptr;
    // Unlike open_if_exists, a missing key throws here like any other failure.
    check_win32(RegOpenKeyExA(parent, c_name(sub_key).c_str(), 0, access, &key));
    return registry_key_t(key);
}

std::optional<registry_key_t> registry_key_t::open_if_exists(HKEY parent, std::string_view sub_key, REGSAM access)
{
    HKEY key = nullptr;
    LSTATUS status = RegOpenKeyExA(parent, c_name(sub_key).c_str(), 0, access, &key);
    // Only a missing key gives nullopt; a refused access or any other failure still throws.
    if (status == ERROR_FILE_NOT_FOUND)
        return std::nullopt;
    check_win32(status);
    return registry_key_t(key);
}

registry_key_t registry_key_t::create(HKEY parent, std::string_view sub_key, REGSAM access)
{
    HKEY key = nullptr;
    // Opens the key if it already exists, so calling this on an existing key is not an error.
    check_win32(RegCreateKeyExA(parent, c_name(sub_key).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr,
                                &key, nullptr));
    return registry_key_t(key);
}

// The source's handle is nulled, so its destructor closes nothing.
registry_key_t::registry_key_t(registry_key_t&& other) noexcept : key(std::exchange(other.key, nullptr)) { }

registry_key_t& registry_key_t::operator=(registry_key_t&& other) noexcept
{
    // After the swap the old handle sits in other, whose destructor closes it.
    std::swap(key, other.key);
    return *this;
}

registry_key_t::~registry_key_t()
{
    if (key)
        RegCloseKey(key);
}

std::string registry_key_t::read_string(std::string_view name) const
{
    auto value = read_value(name);
    // Any type other than REG_SZ or REG_EXPAND_SZ throws ERROR_INVALID_DATATYPE instead of being
    // converted.
    if (!is_string_type(value.type))
        throw win32_error(ERROR_INVALID_DATATYPE);
    return text_of(value.data);
}

std::optional<std::string> registry_key_t::find_string(std::string_view name) const
{
    registry_value_t value;
    // query_value is called directly so a missing value can be told apart from other failures.
    LSTATUS status = query_value(key, c_name(name), value);
    if (status == ERROR_FILE_NOT_FOUND)
        return std::nullopt;
    check_win32(status);
    if (!is_string_type(value.type))
        throw win32_error(ERROR_INVALID_DATATYPE);
    return text_of(value.data);
}

DWORD registry_key_t::read_dword(std::string_view name) const
{
    auto value = read_value(name);
    // The type must be REG_DWORD and the data exactly four bytes, so REG_DWORD_BIG_ENDIAN or short
    // data counts as a wrong type.
    if (value.type != REG_DWORD || value.data.size() != sizeof(DWORD))
        throw win32_error(ERROR_INVALID_DATATYPE);
    DWORD number = 0;
    // The bytes are copied as stored, which matches REG_DWORD's little-endian layout on the usual
    // hosts.
    std::copy(value.data.begin(), value.data.end(), reinterpret_cast<BYTE*>(&number));
    return number;
}

registry_value_t registry_key_t::read_value(std::string_view name) const
{
    registry_value_t value;
    check_win32(query_value(key, c_name(name), value));
    return value;
}

bool registry_key_t::has_value(std::string_view name) const
{
    DWORD size = 0;
    // Only the size is asked for, so no data is read; any failure other than a missing value
    // throws.
    LSTATUS status = RegQueryValueExA(key, c_name(name).c_str(), nullptr, nullptr, nullptr, &size);
    if (status == ERROR_FILE_NOT_FOUND)
        return false;
    check_win32(status);
    return true;
}

void registry_key_t::write_string(std::string_view name, std::string_view value, DWORD type)
{
    // A string_view need not end in NUL, so it is copied to get a terminated buffer.
    std::string stored(value);
    write_value(name, type,
                std::span(reinterpret_cast<const BYTE*>(stored.c_str()), stored.size() + 1)); // with its NUL
}

void registry_key_t::write_dword(std::string_view name, DWORD value)
{
    write_value(name, REG_DWORD, std::span(reinterpret_cast<const BYTE*>(&value), sizeof value));
}

void registry_key_t::write_value(std::string_view name, DWORD type, std::span<const BYTE> data)
{
    check_win32(RegSetValueExA(key, c_name(name).c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())));
}

void registry_key_t::delete_value(std::string_view name) { check_win32(RegDeleteValueA(key, c_name(name).c_str())); }

std::vector<std::string> registry_key_t::sub_key_names() const
{
    std::vector<std::string> names;
    // One byte more than the longest name, since sizes_of reports lengths without the NUL.
    std::vector<char> name(sizes_of(key).max_sub_key + 1);
    for (DWORD index = 0;;) {
        // size is in and out: on success it holds the name length without NUL, so it must be reset
        // before each call.
        DWORD size = static_cast<DWORD>(name.size());
        LSTATUS status = RegEnumKeyExA(key, index, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            return names;
        if (status == ERROR_MORE_DATA) { // a longer name was added meanwhile
            // The buffer at least doubles, e.g. 16 to 32 even if the reported maximum has not
            // changed yet; the index is kept, so the same entry is tried again.
            name.resize(std::max<std::size_t>(sizes_of(key).max_sub_key + 1, name.size() * 2));
            continue;
        }
        check_win32(status);
        names.emplace_back(name.data(), size);
        ++index;
    }
}

std::vector<registry_value_t> registry_key_t::values() const
{
    std::vector<registry_value_t> values;
    key_sizes sizes = sizes_of(key);
    std::vector<char> name(sizes.max_value_name + 1);
    // No extra byte here: the data maximum is a byte count that already covers the whole value.
    std::vector<BYTE> data(sizes.max_value_data);
    for (DWORD index = 0;;) {
        DWORD name_size = static_cast<DWORD>(name.size());
        DWORD data_size = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        LSTATUS status = RegEnumValueA(key, index, name.data(), &name_size, nullptr, &type, data.data(), &data_size);
        if (status == ERROR_NO_MORE_ITEMS)
            return values;
        if (status == ERROR_MORE_DATA) { // a longer name or value was written meanwhile
            sizes = sizes_of(key);
            name.resize(std::max<std::size_t>(sizes.max_value_name + 1, name.size() * 2));
            // Both buffers grow, since the call does not say whether the name or the data was too
            // long.
            data.resize(std::max<std::size_t>(sizes.max_value_data, data.size() * 2));
            continue;
        }
        check_win32(status);
        values.push_back({ std::string(name.data(), name_size), type,
                           std::vector<BYTE>(data.begin(), data.begin() + data_size) });
        ++index;
    }
}

bool delete_registry_tree(HKEY parent, std::string_view sub_key)
{
    // RegDeleteTreeA removes the key with all its subkeys and values; a missing key gives false
    // instead of throwing.
    LSTATUS status = RegDeleteTreeA(parent, c_name(sub_key).c_str());
    if (status == ERROR_FILE_NOT_FOUND)
        return false;
    check_win32(status);
    return true;
}
