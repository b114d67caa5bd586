// The product's settings in the registry store, under HKEY_LOCAL_MACHINE.
#pragma once

#include <string>
#include <string_view>

#include "platform/registry_key.h"

inline constexpr const char* product_key_path = "Software\\Brimvale Analyzer";

// "RootDirectory" of the product's key, as stored. A missing key or value raises the Windows
// error 2, a value of another type 1804.
std::string read_root_directory();

// Whether the key holds a value of that name, of any type.
bool has_value(const registry_key_t& key, std::string_view name);
