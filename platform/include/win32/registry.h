// The registry store: keys and typed values in one SQLite database file, behind the Windows
// registry calls. The file is $BRIMVALE_REGISTRY, else $XDG_CONFIG_HOME/brimvale/registry.db
// (~/.config/brimvale/registry.db). Every call returns a Windows error code.
#pragma once

#include "common/export.h"
#include "common/wintypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;
using LSTATUS = LONG;

// The predefined keys, sign-extended to a pointer as on Windows.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<LONG>(0x80000000))))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<LONG>(0x80000001))))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<LONG>(0x80000002))))

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

// Access rights.
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// RegGetValueA restrictions.
constexpr DWORD RRF_RT_REG_SZ = 0x00000002;
constexpr DWORD RRF_RT_REG_EXPAND_SZ = 0x00000004;
constexpr DWORD RRF_RT_REG_BINARY = 0x00000008;
constexpr DWORD RRF_RT_REG_DWORD = 0x00000010;
constexpr DWORD RRF_RT_ANY = 0x0000FFFF;

// Every call also returns ERROR_INVALID_HANDLE (6) for a null, closed or unknown handle,
// ERROR_KEY_DELETED (1018) for a handle whose key was deleted meanwhile, ERROR_INVALID_PARAMETER
// (87) for a missing required pointer, and ERROR_ACCESS_DENIED (5) when a change cannot be
// written to the store file. An open key stays with the store file it was opened in; the
// predefined keys name the roots of the store the environment names at each call. The store has
// no security: access masks are accepted and not checked.
extern "C" {
// Sub-key paths use "\" between names, as on Windows; names compare case-insensitively (ASCII).
// ERROR_FILE_NOT_FOUND (2) when the key is missing.
PLATFORM_API LSTATUS RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD options, REGSAM access, PHKEY result);
// Creates the key and every missing key above it. ERROR_ACCESS_DENIED (5) when the store cannot
// be written.
PLATFORM_API LSTATUS RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD reserved, LPSTR class_name, DWORD options,
                                     REGSAM access, void* security, PHKEY result, DWORD* disposition);
PLATFORM_API LSTATUS RegCloseKey(HKEY key);
// A null or empty name is the key's default value. With a null data pointer only the type and the
// size are given; a buffer that is too small gives ERROR_MORE_DATA (234) and the size needed.
// Strings are stored and returned with their terminating NUL.
PLATFORM_API LSTATUS RegQueryValueExA(HKEY key, LPCSTR value_name, DWORD* reserved, DWORD* type, BYTE* data,
                                      DWORD* size);
// Like RegQueryValueExA, below an optional sub-key, refusing types outside `flags` with
// ERROR_INVALID_DATATYPE (1804). Expandable strings are returned as stored, never expanded.
// Flags without any RRF_RT_* bit give ERROR_INVALID_PARAMETER.
PLATFORM_API LSTATUS RegGetValueA(HKEY key, LPCSTR sub_key, LPCSTR value_name, DWORD flags, DWORD* type, void* data,
                                  DWORD* size);
// REG_SZ and REG_EXPAND_SZ data is kept up to its first NUL, plus one NUL; a REG_DWORD must be
// 4 bytes (else ERROR_INVALID_PARAMETER).
PLATFORM_API LSTATUS RegSetValueExA(HKEY key, LPCSTR value_name, DWORD reserved, DWORD type, const BYTE* data,
                                    DWORD size);
PLATFORM_API LSTATUS RegDeleteValueA(HKEY key, LPCSTR value_name);
// Deletes a key that has no sub-keys, with its values. ERROR_ACCESS_DENIED (5) for a key with
// sub-keys and for a predefined key.
PLATFORM_API LSTATUS RegDeleteKeyA(HKEY key, LPCSTR sub_key);
// Deletes a key and everything below it. Without a sub-key (null or empty) the key stays and
// loses its values and sub-keys.
PLATFORM_API LSTATUS RegDeleteTreeA(HKEY key, LPCSTR sub_key);
PLATFORM_API LSTATUS RegQueryInfoKeyA(HKEY key, LPSTR class_name, DWORD* class_size, DWORD* reserved,
                                      DWORD* sub_keys, DWORD* max_sub_key_length, DWORD* max_class_length,
                                      DWORD* values, DWORD* max_value_name_length, DWORD* max_value_length,
                                      DWORD* security_descriptor, void* last_write_time);
// ERROR_NO_MORE_ITEMS (259) past the last entry; names in a stable (sorted) order.
PLATFORM_API LSTATUS RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, DWORD* name_size, DWORD* reserved,
                                   LPSTR class_name, DWORD* class_size, void* last_write_time);
PLATFORM_API LSTATUS RegEnumValueA(HKEY key, DWORD index, LPSTR name, DWORD* name_size, DWORD* reserved,
                                   DWORD* type, BYTE* data, DWORD* data_size);
}
