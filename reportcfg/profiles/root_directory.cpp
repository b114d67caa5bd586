#include "profiles/root_directory.h"

#include <filesystem>

#include "platform/registry_key.h"

namespace reportcfg {

namespace {

constexpr const char* product_key = "Software\\Brimvale Analyzer";

} // namespace

std::string root_directory()
{
    return registry_key_t::open(HKEY_LOCAL_MACHINE, product_key, KEY_ALL_ACCESS).read_string("RootDirectory");
}

std::string profiles_schema_path()
{
    return (std::filesystem::path(root_directory()) / "Profiles.xsd").string();
}

} // namespace reportcfg
