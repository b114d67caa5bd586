// The objects behind HKEY values: an open key remembers the store it was opened in and the
// key's id there. The predefined keys are no objects; they name a root of whichever store the
// environment names at the time of the call.
#pragma once

#include <filesystem>

#include "win32/registry.h"
#include "registry/registry_store.h"

struct HKEY__ {
    std::filesystem::path store;
    key_id id { 0 };
};

// Which key of which store a handle names. ERROR_INVALID_HANDLE (as win32_error) for a null,
// closed or unknown handle.
HKEY__ resolve_key(HKEY key);
// A new open handle; it stays valid until close_key.
HKEY make_key_handle(std::filesystem::path store, key_id id);
// ERROR_INVALID_HANDLE for an unknown handle; the predefined keys need no closing.
LONG close_key(HKEY key) noexcept;
