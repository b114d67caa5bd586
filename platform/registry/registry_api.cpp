// The Windows registry calls on the registry store. Each call opens its own session with the
// store file, so calls from several threads or processes never share a connection, and a
// writing call holds the store's write lock for its whole change.
#include "win32/registry.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "common/debug_stream.h"
#include "common/win32_error.h"
#include "registry/key_handle.h"
#include "registry/registry_error.h"
#include "registry/registry_store.h"

namespace {

// Runs one call's body and turns its failure into the Windows error code it carries.
template <class Body> LSTATUS registry_call(Body&& body) noexcept
{
    try {
        return body();
    } catch (const win32_error& error) {
        return error.code();
    } catch (const std::bad_alloc&) {
        return ERROR_OUTOFMEMORY;
    } catch (const std::filesystem::filesystem_error& error) {
        return registry_error_from_system(error.code());
    } catch (const std::exception& error) {
        // Not a fault of the store: a damaged database is reported where SQLite says so.
        OutputDebugStringA((std::string("registry: ") + error.what() + "\n").c_str());
        return ERROR_INTERNAL_ERROR;
    } catch (...) {
        return ERROR_INTERNAL_ERROR;
    }
}

// The names of a sub-key path, "\" between them; empty names (a leading, doubled or trailing
// separator) are skipped.
std::vector<std::string_view> split_path(LPCSTR sub_key)
{
    std::vector<std::string_view> names;
    std::string_view rest = sub_key ? sub_key : "";
    while (!rest.empty()) {
        auto const end = std::min(rest.find('\\'), rest.size());
        if (end > 0)
            names.push_back(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return names;
}

// A null name and an empty name both mean the key's default value.
std::string_view value_name(LPCSTR name)
{
    return name ? std::string_view(name) : std::string_view();
}

void require(bool condition)
{
    if (!condition)
        throw win32_error(ERROR_INVALID_PARAMETER);
}

// The key a handle names, which must still exist in the session's store.
void require_live_key(const registry_store_t& store, key_id id)
{
    if (!store.key_exists(id))
        throw win32_error(ERROR_KEY_DELETED);
}

key_id open_existing(const registry_store_t& store, const HKEY__& parent, LPCSTR sub_key)
{
    require_live_key(store, parent.id);
    auto const names = split_path(sub_key);
    auto const found = store.find_key(parent.id, names);
    if (!found)
        throw win32_error(ERROR_FILE_NOT_FOUND);
    return *found;
}

bool is_string_type(DWORD type) noexcept
{
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// Strings are kept up to their first NUL, with exactly one terminating NUL, so every reader
// gets a terminated string whatever size the writer gave.
std::vector<BYTE> normalized_data(DWORD type, const BYTE* data, DWORD size)
{
    std::vector<BYTE> bytes(data, data + size);
    if (is_string_type(type)) {
        bytes.erase(std::find(bytes.begin(), bytes.end(), BYTE { 0 }), bytes.end());
        bytes.push_back(0);
    }
    return bytes;
}

// Hands out a value's data as RegQueryValueExA does: size only without a buffer, the size
// needed and ERROR_MORE_DATA when the buffer is too small.
LSTATUS copy_out(const std::vector<BYTE>& stored, BYTE* data, DWORD* size)
{
    require(!data || size);
    auto const needed = static_cast<DWORD>(stored.size());
    if (!data) {
        if (size)
            *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    std::copy(stored.begin(), stored.end(), data);
    *size = needed;
    return ERROR_SUCCESS;
}

// The RRF_RT_* bit that admits a value type.
DWORD type_restriction(DWORD type) noexcept
{
    return type < 16 ? DWORD { 1 } << type : 0;
}

// Copies a name into a caller's buffer of *size bytes (NUL included); on success *size is the
// name's length without the NUL.
LSTATUS copy_name(const std::string& name, LPSTR buffer, DWORD* size)
{
    require(buffer && size);
    if (name.size() + 1 > *size)
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

} // namespace

extern "C" {

LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM access, PHKEY result)
{
    return registry_call([&] {
        require(result);
        *result = nullptr;
        auto const parent = resolve_key(key);
        auto const store = registry_store_t::open_for_reading(parent.store);
        auto const id = open_existing(store, parent, sub_key);
        *result = make_key_handle(parent.store, id);
        return ERROR_SUCCESS;
    });
}

LSTATUS RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR class_name, DWORD options, REGSAM access,
    void* security, PHKEY result, DWORD* disposition)
{
    return registry_call([&] {
        require(result);
        *result = nullptr;
        auto const parent = resolve_key(key);
        auto store = registry_store_t::open_for_writing(parent.store);
        require_live_key(store, parent.id);
        auto const names = split_path(sub_key);
        auto const [id, created] = store.create_key(parent.id, names);
        store.commit();
        *result = make_key_handle(parent.store, id);
        if (disposition)
            *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegCloseKey(HKEY key)
{
    return close_key(key);
}

LSTATUS RegQueryValueExA(HKEY key, LPCSTR value_name_text, DWORD* reserved, DWORD* type, BYTE* data, DWORD* size)
{
    return registry_call([&] {
        auto const target = resolve_key(key);
        auto const store = registry_store_t::open_for_reading(target.store);
        require_live_key(store, target.id);
        auto const value = store.find_value(target.id, value_name(value_name_text));
        if (!value)
            return ERROR_FILE_NOT_FOUND;
        if (type)
            *type = value->type;
        return copy_out(value->data, data, size);
    });
}

LSTATUS RegGetValueA(
    HKEY key, LPCSTR sub_key, LPCSTR value_name_text, DWORD flags, DWORD* type, void* data, DWORD* size)
{
    return registry_call([&] {
        require((flags & RRF_RT_ANY) != 0);
        auto const parent = resolve_key(key);
        auto const store = registry_store_t::open_for_reading(parent.store);
        auto const id = open_existing(store, parent, sub_key);
        auto const value = store.find_value(id, value_name(value_name_text));
        if (!value)
            return ERROR_FILE_NOT_FOUND;
        if ((flags & type_restriction(value->type)) == 0)
            return ERROR_INVALID_DATATYPE;
        if (type)
            *type = value->type;
        return copy_out(value->data, static_cast<BYTE*>(data), size);
    });
}

LSTATUS RegSetValueExA(HKEY key, LPCSTR value_name_text, DWORD reserved, DWORD type, const BYTE* data, DWORD size)
{
    return registry_call([&] {
        require(data || size == 0);
        require(type != REG_DWORD || size == sizeof(DWORD));
        auto const bytes = normalized_data(type, data, size);
        auto const target = resolve_key(key);
        auto store = registry_store_t::open_for_writing(target.store);
        require_live_key(store, target.id);
        store.set_value(target.id, value_name(value_name_text), type, bytes);
        store.commit();
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteValueA(HKEY key, LPCSTR value_name_text)
{
    return registry_call([&] {
        auto const target = resolve_key(key);
        auto store = registry_store_t::open_for_writing(target.store);
        require_live_key(store, target.id);
        if (!store.delete_value(target.id, value_name(value_name_text)))
            return ERROR_FILE_NOT_FOUND;
        store.commit();
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteKeyA(HKEY key, LPCSTR sub_key)
{
    return registry_call([&] {
        require(sub_key);
        auto const parent = resolve_key(key);
        auto store = registry_store_t::open_for_writing(parent.store);
        auto const id = open_existing(store, parent, sub_key);
        // The roots cannot be deleted; a key with sub-keys needs RegDeleteTreeA.
        if (is_root_id(id) || store.has_sub_keys(id))
            return ERROR_ACCESS_DENIED;
        store.delete_tree(id, false);
        store.commit();
        return ERROR_SUCCESS;
    });
}

LSTATUS RegDeleteTreeA(HKEY key, LPCSTR sub_key)
{
    return registry_call([&] {
        auto const parent = resolve_key(key);
        auto store = registry_store_t::open_for_writing(parent.store);
        auto const id = open_existing(store, parent, sub_key);
        // Without a sub-key the key itself stays, emptied; a root is never removed.
        bool const keep_key = split_path(sub_key).empty();
        store.delete_tree(id, keep_key);
        store.commit();
        return ERROR_SUCCESS;
    });
}

LSTATUS RegQueryInfoKeyA(HKEY key, LPSTR class_name, DWORD* class_size, DWORD* reserved, DWORD* sub_keys,
    DWORD* max_sub_key_length, DWORD* max_class_length, DWORD* values, DWORD* max_value_name_length,
    DWORD* max_value_length, DWORD* security_descriptor, void* last_write_time)
{
    return registry_call([&] {
        require(!class_name || class_size);
        auto const target = resolve_key(key);
        auto const store = registry_store_t::open_for_reading(target.store);
        require_live_key(store, target.id);
        auto const counts = store.counts(target.id);
        // Keys have no class names, security descriptors or write times in this store.
        if (class_name && *class_size > 0)
            class_name[0] = '\0';
        if (class_size)
            *class_size = 0;
        if (max_class_length)
            *max_class_length = 0;
        if (security_descriptor)
            *security_descriptor = 0;
        if (last_write_time)
            std::memset(last_write_time, 0, 2 * sizeof(DWORD)); // a FILETIME
        if (sub_keys)
            *sub_keys = counts.sub_keys;
        if (max_sub_key_length)
            *max_sub_key_length = counts.max_sub_key_length;
        if (values)
            *values = counts.values;
        if (max_value_name_length)
            *max_value_name_length = counts.max_value_name_length;
        if (max_value_length)
            *max_value_length = counts.max_value_length;
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, DWORD* name_size, DWORD* reserved, LPSTR class_name,
    DWORD* class_size, void* last_write_time)
{
    return registry_call([&] {
        require(name && name_size);
        require(!class_name || class_size);
        auto const target = resolve_key(key);
        auto const store = registry_store_t::open_for_reading(target.store);
        require_live_key(store, target.id);
        auto const found = store.sub_key_at(target.id, index);
        if (!found)
            return ERROR_NO_MORE_ITEMS;
        if (auto result = copy_name(*found, name, name_size); result != ERROR_SUCCESS)
            return result;
        if (class_name && *class_size > 0)
            class_name[0] = '\0';
        if (class_size)
            *class_size = 0;
        if (last_write_time)
            std::memset(last_write_time, 0, 2 * sizeof(DWORD)); // a FILETIME
        return ERROR_SUCCESS;
    });
}

LSTATUS RegEnumValueA(
    HKEY key, DWORD index, LPSTR name, DWORD* name_size, DWORD* reserved, DWORD* type, BYTE* data, DWORD* data_size)
{
    return registry_call([&] {
        require(name && name_size);
        require(!data || data_size);
        auto const target = resolve_key(key);
        auto const store = registry_store_t::open_for_reading(target.store);
        require_live_key(store, target.id);
        auto const found = store.value_at(target.id, index);
        if (!found)
            return ERROR_NO_MORE_ITEMS;
        if (auto result = copy_name(found->name, name, name_size); result != ERROR_SUCCESS)
            return result;
        if (type)
            *type = found->type;
        return copy_out(found->data, data, data_size);
    });
}

} // extern "C"
