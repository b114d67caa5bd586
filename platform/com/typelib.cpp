// Registered type libraries.
#include <cstdio>
#include <string>

#include "platform/guid.h"
#include "platform/registry.h"
#include "platform/typeinfo.h"

extern "C" HRESULT LoadRegTypeLib(REFGUID guid, WORD major, WORD minor, LCID locale, ITypeLib** library)
{
    if (!library)
        return E_INVALIDARG;
    *library = nullptr;
    char version[32];
    std::snprintf(version, sizeof version, "%x.%x", major, minor);
    std::string key = "TypeLib\\" + guid_to_string(guid) + "\\" + version + "\\" + std::to_string(locale) + "\\linux";
    char path[4096];
    DWORD size = sizeof path;
    if (RegGetValueA(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path, &size) != ERROR_SUCCESS)
        return TYPE_E_LIBNOTREGISTERED;
    // FIXME: reading type library description files is not built yet; a registered library
    // cannot be loaded, so dispatch answers not-implemented as without one.
    return TYPE_E_CANTLOADLIBRARY;
}
