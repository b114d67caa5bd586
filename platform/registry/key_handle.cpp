// The objects behind HKEY values and the table of those that are open.
#include "registry/key_handle.h"

#include <mutex>
#include <unordered_set>

#include "common/win32_error.h"
#include "registry/store_location.h"

namespace {

// Handles given out and not yet closed, so that a closed or invented handle is refused with
// an error instead of being followed.
struct open_keys_t {
    std::mutex lock;
    std::unordered_set<HKEY__*> keys;
};

open_keys_t& open_keys()
{
    static open_keys_t table;
    return table;
}

std::optional<key_id> predefined_root(HKEY key) noexcept
{
    if (key == HKEY_CLASSES_ROOT)
        return classes_root_id;
    if (key == HKEY_CURRENT_USER)
        return current_user_id;
    if (key == HKEY_LOCAL_MACHINE)
        return local_machine_id;
    return std::nullopt;
}

} // namespace

HKEY__ resolve_key(HKEY key)
{
    if (auto root = predefined_root(key))
        return { registry_store_file(), *root };
    auto& table = open_keys();
    std::lock_guard guard(table.lock);
    if (!key || !table.keys.contains(key))
        throw win32_error(ERROR_INVALID_HANDLE);
    return *key;
}

HKEY make_key_handle(std::filesystem::path store, key_id id)
{
    auto handle = std::make_unique<HKEY__>(HKEY__ { std::move(store), id });
    auto& table = open_keys();
    std::lock_guard guard(table.lock);
    table.keys.insert(handle.get());
    return handle.release();
}

LONG close_key(HKEY key) noexcept
{
    if (predefined_root(key))
        return ERROR_SUCCESS;
    auto& table = open_keys();
    {
        std::lock_guard guard(table.lock);
        if (!key || table.keys.erase(key) == 0)
            return ERROR_INVALID_HANDLE;
    }
    delete key;
    return ERROR_SUCCESS;
}
