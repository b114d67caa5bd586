#include "support/product_settings.h"

std::string read_root_directory()
{
    return registry_key_t::open(HKEY_LOCAL_MACHINE, product_key_path, KEY_ALL_ACCESS).read_string("RootDirectory");
}

bool has_value(const registry_key_t& key, std::string_view name)
{
    // The key class has no plain existence test; asking for the size alone touches nothing.
    const std::string value_name(name);
    return RegQueryValueExA(key.get(), value_name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}
