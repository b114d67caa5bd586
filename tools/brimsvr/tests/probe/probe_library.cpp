// A component library for the brimsvr tests: registering writes
// HKEY_CURRENT_USER\Software\BrimsvrProbe "Registered" = 1, unregistering removes the key.
// Registration fails with E_FAIL when BRIMSVR_PROBE_FAIL is set.
#include <cstdlib>

#include "platform/com.h"
#include "platform/export.h"
#include "platform/registry.h"

extern "C" BRIMVALE_EXPORT HRESULT DllRegisterServer()
{
    if (std::getenv("BRIMSVR_PROBE_FAIL"))
        return E_FAIL;
    HKEY key = nullptr;
    if (RegCreateKeyExA(
            HKEY_CURRENT_USER, "Software\\BrimsvrProbe", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
        != ERROR_SUCCESS)
        return E_FAIL;
    DWORD const registered = 1;
    LSTATUS const status = RegSetValueExA(
        key, "Registered", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&registered), sizeof registered);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(status);
}

extern "C" BRIMVALE_EXPORT HRESULT DllUnregisterServer()
{
    LSTATUS const status = RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\BrimsvrProbe");
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : HRESULT_FROM_WIN32(status);
}
