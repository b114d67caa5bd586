/*
 * Test helpers that ask the already loaded component library whether it may be unloaded, and read
 * class registrations under HKEY_CLASSES_ROOT without failing when a key is absent.
 */
#include "support/component_fixture.h"

#include <dlfcn.h>

#include "common/win32_error.h"
#include "platform/registry_key.h"

HRESULT can_unload_now()
{
    // RTLD_NOLOAD only returns a handle if the library is already in the process and never loads
    // it, so a library that was never loaded gives E_UNEXPECTED rather than a fresh answer of
    // S_OK.
    void* handle = dlopen(build_library("libreportcfg.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return E_UNEXPECTED;
    auto entry = reinterpret_cast<DllCanUnloadNow_fn>(dlsym(handle, "DllCanUnloadNow"));
    HRESULT hr = entry ? entry() : E_UNEXPECTED;
    // The handle from dlopen adds a reference to the library, so it is closed again to leave the
    // load count as it was.
    dlclose(handle);
    return hr;
}

std::string classes_root_value(const std::string& key, const char* name)
{
    try {
        // A null name reads the key's default value through the empty name; a missing key or value
        // throws win32_error and comes back as the text "<missing>".
        return registry_key_t::open(HKEY_CLASSES_ROOT, key).read_string(name ? name : "");
    } catch (const win32_error&) {
        return "<missing>";
    }
}

bool classes_root_key_exists(const std::string& key)
{
    return registry_key_t::open_if_exists(HKEY_CLASSES_ROOT, key).has_value();
}
