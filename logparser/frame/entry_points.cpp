// The four entry points of the parser library, and the registry entries it writes.
#include <memory>
#include <string>
#include <vector>

#include "common/win32_error.h"
#include "frame/class_factory.h"
#include "frame/module.h"
#include "platform/com_error.h"
#include "platform/export.h"
#include "platform/guid.h"
#include "platform/registry.h"

using namespace logparser;

namespace {

std::vector<std::unique_ptr<class_factory_t>>& class_objects()
{
    static std::vector<std::unique_ptr<class_factory_t>> objects = [] {
        std::vector<std::unique_ptr<class_factory_t>> made;
        for (auto const& entry : class_table())
            made.push_back(std::make_unique<class_factory_t>(entry));
        return made;
    }();
    return objects;
}

[[gnu::constructor]] void on_load()
{
    class_objects();
}

std::string class_key(const class_entry& entry)
{
    return "CLSID\\" + guid_to_string(*entry.clsid);
}

struct key_closer {
    void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using key_ptr = std::unique_ptr<HKEY__, key_closer>;

key_ptr create_key(const std::string& path)
{
    HKEY key = nullptr;
    check_win32(RegCreateKeyExA(
        HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    return key_ptr(key);
}

void set_string(HKEY key, const char* name, const std::string& value)
{
    check_win32(RegSetValueExA(
        key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1)));
}

void register_class(const class_entry& entry, const std::string& library)
{
    std::string key = class_key(entry);
    auto server = create_key(key + "\\InprocServer32");
    set_string(server.get(), nullptr, library);
    set_string(server.get(), "ThreadingModel", "Apartment");
    set_string(create_key(key).get(), nullptr, entry.name);
}

// Deletion failures are ignored: removing what is not there succeeds.
void unregister_all()
{
    for (auto const& entry : class_table())
        RegDeleteTreeA(HKEY_CLASSES_ROOT, class_key(entry).c_str());
}

} // namespace

extern "C" BRIMVALE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    for (auto const& object : class_objects())
        if (*object->entry.clsid == clsid)
            return object->QueryInterface(iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" BRIMVALE_EXPORT HRESULT DllCanUnloadNow()
{
    return module().count() == 0 ? S_OK : S_FALSE;
}

extern "C" BRIMVALE_EXPORT HRESULT DllRegisterServer()
{
    HRESULT hr = guarded("DllRegisterServer", GUID_NULL, [] {
        std::string library = module().library_path().string();
        for (auto const& entry : class_table())
            register_class(entry, library);
    });
    if (FAILED(hr)) {
        auto record = take_error_info();
        unregister_all();
        if (record)
            set_error_info(*record);
    }
    return hr;
}

extern "C" BRIMVALE_EXPORT HRESULT DllUnregisterServer()
{
    unregister_all();
    return S_OK;
}
