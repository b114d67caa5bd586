#include "profiles/root_directory.h"

#include <filesystem>
#include <stdexcept>

#include "common/win32_error.h"
#include "platform/registry_key.h"

namespace reportcfg {

namespace {

constexpr const char* product_key = "Software\\Brimvale Analyzer";

} // namespace

std::string root_directory()
{
    try {
        return registry_key_t::open(HKEY_LOCAL_MACHINE, product_key, KEY_ALL_ACCESS).read_string("RootDirectory");
    } catch (const win32_error& error) {
        // A store with the component registered but the product not installed has no such value.
        throw std::runtime_error(std::string(error.what())
            + "\nreading the product's root directory, the value \"RootDirectory\" of HKEY_LOCAL_MACHINE\\"
            + product_key);
    }
}

std::string profiles_schema_path()
{
    return (std::filesystem::path(root_directory()) / "Profiles.xsd").string();
}

} // namespace reportcfg
