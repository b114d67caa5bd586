/*
 * Finds the installed product from the program's own path and registers its parts with the
 * component registry. The libraries' classes go through their DllRegisterServer, and the type
 * library is loaded from its text description. The product key gets its RootDirectory and Group
 * values. Each step runs only when its registry entry or value is missing, so a repeated call
 * leaves existing registrations alone.
 */
#include "entry/installation.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "common/utf.h"
#include "platform/com.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/guid.h"
#include "platform/typeinfo.h"
#include "reportcfg/classes.h"
#include "support/product_settings.h"

namespace fs = std::filesystem;

namespace {

// The log parser's class, served by liblogparser.so.
constexpr CLSID CLSID_Parser = make_guid("C079CF44-3B8A-462A-BF94-FBF36DA1589B");

bool key_exists(HKEY parent, const std::string& sub_key)
{
    return registry_key_t::open_if_exists(parent, sub_key).has_value();
}

bool class_registered(const CLSID& clsid)
{
    return key_exists(HKEY_CLASSES_ROOT, "CLSID\\" + guid_to_string(clsid) + "\\InprocServer32");
}

// Calls the library's own registration, as the registration tool does. The library stays
// loaded: the runtime loads it again for its classes anyway.
void register_library(const fs::path& library)
{
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        throw com_error(E_FAIL, "cannot load " + library.string() + ": " + dlerror());
    // The symbol is cast to the registration entry's function type; a missing symbol throws with
    // the library's path.
    auto entry = reinterpret_cast<DllRegisterServer_fn>(dlsym(handle, "DllRegisterServer"));
    if (!entry)
        throw com_error(E_FAIL, library.string() + " has no entry point DllRegisterServer");
    if (HRESULT result = entry(); FAILED(result))
        throw com_error(result, "registering " + library.string() + " failed");
}

void register_type_library(const fs::path& description)
{
    const std::u16string file = to_utf16(description.string());
    com_ptr<ITypeLib> library;
    check(LoadTypeLib(file.c_str(), library.put()));
    check(RegisterTypeLib(library.get(), file.c_str(), nullptr));
}

} // namespace

std::optional<installation_t> find_installation(const fs::path& program_file)
{
    std::error_code error;
    // For example, /opt/x/bin/quorvik gives the prefix /opt/x; symbolic links in the existing part
    // of the path are resolved.
    const fs::path prefix = fs::weakly_canonical(program_file, error).parent_path().parent_path();
    installation_t installation { prefix / QUORVIK_INSTALL_COMPONENTDIR, prefix / QUORVIK_INSTALL_DATADIR / "brimvale" };
    // An error from either call, or a missing Profiles.xsd in the root directory, means no
    // installation was found.
    if (error || !fs::is_regular_file(installation.root_directory / "Profiles.xsd", error))
        return std::nullopt;
    return installation;
}

void register_installation(const installation_t& installation)
{
    if (!class_registered(CLSID_Profiles))
        register_library(installation.library_folder / "libreportcfg.so");
    // The parser library is registered only when its file exists.
    if (const fs::path parser = installation.library_folder / "liblogparser.so";
        !class_registered(CLSID_Parser) && fs::exists(parser))
        register_library(parser);
    if (!key_exists(HKEY_CLASSES_ROOT, "TypeLib\\" + guid_to_string(LIBID_QuorvikLib)))
        register_type_library(installation.root_directory / "QuorvikLib.tlb.txt");

    registry_key_t product = registry_key_t::create(HKEY_LOCAL_MACHINE, product_key_path);
    if (!has_value(product, "RootDirectory"))
        product.write_string("RootDirectory", installation.root_directory.string());
    if (!has_value(product, "Group"))
        product.write_string("Group", default_group_folder().string());
}

fs::path default_group_folder()
{
    const char* data_home = std::getenv("XDG_DATA_HOME");
    fs::path base;
    // An empty XDG_DATA_HOME counts as unset. With HOME unset as well, the base is empty and the
    // result is the relative path applications/brimvale.
    if (data_home && *data_home)
        base = data_home;
    else if (const char* home = std::getenv("HOME"))
        base = fs::path(home) / ".local/share";
    return base / "applications" / "brimvale";
}
