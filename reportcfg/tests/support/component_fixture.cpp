#include "support/component_fixture.h"

#include <dlfcn.h>

HRESULT can_unload_now()
{
    void* handle = dlopen(build_library("libreportcfg.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return E_UNEXPECTED;
    auto entry = reinterpret_cast<DllCanUnloadNow_fn>(dlsym(handle, "DllCanUnloadNow"));
    HRESULT hr = entry ? entry() : E_UNEXPECTED;
    dlclose(handle);
    return hr;
}

std::string classes_root_value(const std::string& key, const char* name)
{
    char data[1024];
    DWORD size = sizeof data;
    if (RegGetValueA(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS)
        return "<missing>";
    return data;
}

bool classes_root_key_exists(const std::string& key)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}
