#include "profiles/root_directory.h"

#include <filesystem>
#include <vector>

#include "common/win32_error.h"
#include "platform/registry.h"

namespace reportcfg {

namespace {

constexpr const char* product_key = "Software\\Brimvale Analyzer";
constexpr LONG error_invalid_datatype = 1804;

struct key_closer {
    void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using key_ptr = std::unique_ptr<HKEY__, key_closer>;

} // namespace

std::string root_directory()
{
    HKEY raw = nullptr;
    check_win32(RegOpenKeyExA(HKEY_LOCAL_MACHINE, product_key, 0, KEY_ALL_ACCESS, &raw));
    key_ptr key(raw);

    DWORD type = REG_NONE;
    DWORD size = 0;
    check_win32(RegQueryValueExA(key.get(), "RootDirectory", nullptr, &type, nullptr, &size));
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw win32_error(error_invalid_datatype);
    std::vector<char> data(size + 1, '\0');
    check_win32(
        RegQueryValueExA(key.get(), "RootDirectory", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size));
    // The stored text ends at its terminating character, if it has one.
    return std::string(data.data());
}

std::string profiles_schema_path()
{
    return (std::filesystem::path(root_directory()) / "Profiles.xsd").string();
}

} // namespace reportcfg
