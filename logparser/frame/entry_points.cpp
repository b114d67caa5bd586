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
#include "platform/registry_key.h"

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

void register_class(const class_entry& entry, const std::string& library)
{
    std::string key = class_key(entry);
    auto server = registry_key_t::create(HKEY_CLASSES_ROOT, key + "\\InprocServer32");
    server.write_string("", library);
    server.write_string("ThreadingModel", "Apartment");
    registry_key_t::create(HKEY_CLASSES_ROOT, key).write_string("", entry.name);
}

// Deletion failures are ignored: removing what is not there succeeds, and one class that cannot
// be removed does not keep the others.
void unregister_all() noexcept
{
    for (auto const& entry : class_table()) {
        try {
            delete_registry_tree(HKEY_CLASSES_ROOT, class_key(entry));
        } catch (const std::exception&) {
        }
    }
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
