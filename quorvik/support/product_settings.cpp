/*
 * Reads the product's root directory and asks whether a key holds a named value.
 */
#include "support/product_settings.h"

std::string read_root_directory()
{
    return registry_key_t::open(HKEY_LOCAL_MACHINE, product_key_path, KEY_ALL_ACCESS).read_string("RootDirectory");
}

bool has_value(const registry_key_t& key, std::string_view name)
{
    return key.has_value(name);
}
