// The four entry points of the component library, and the registry entries it writes.
#include <memory>
#include <string>
#include <vector>

#include "frame/class_factory.h"
#include "frame/module.h"
#include "platform/com_error.h"
#include "platform/export.h"
#include "platform/guid.h"
#include "platform/registry_key.h"

using namespace reportcfg;

namespace {

constexpr const char* type_library_id = "{9BF6492B-9CCD-43EA-B3EE-DEDCE532B95B}";

// One class object per class, made at load and never freed.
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

[[gnu::constructor]] void on_load() { class_objects(); }

std::string class_key(const class_entry& entry) { return "CLSID\\" + guid_to_string(*entry.clsid); }

void register_class(const class_entry& entry, const std::string& library)
{
    std::string key = class_key(entry);
    auto server = registry_key_t::create(HKEY_CLASSES_ROOT, key + "\\InprocServer32");
    server.write_string("", library);
    server.write_string("ThreadingModel", "Apartment");
    registry_key_t::create(HKEY_CLASSES_ROOT, key + "\\TypeLib").write_string("", type_library_id);
    registry_key_t::create(HKEY_CLASSES_ROOT, key).write_string("", entry.name);
}

// Removes each class's key with everything below it. Failures are ignored: unregistering what
// is not there succeeds, and one class that cannot be removed does not keep the others.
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
    for (auto const& object : class_objects())
        if (*object->entry.clsid == clsid)
            return object->QueryInterface(iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

extern "C" BRIMVALE_EXPORT HRESULT DllCanUnloadNow() { return module().count() == 0 ? S_OK : S_FALSE; }

extern "C" BRIMVALE_EXPORT HRESULT DllRegisterServer()
{
    try {
        std::string library = module().library_path();
        for (auto const& entry : class_table())
            register_class(entry, library);
        return S_OK;
    } catch (const com_error& error) {
        unregister_all();
        error_record record = error.record();
        record.source.clear();
        record.iid = GUID_NULL;
        set_error_info(record);
        return error.code();
    } catch (const std::exception& error) {
        unregister_all();
        trace() << error.what() << "\n" << std::flush;
        return E_FAIL;
    }
}

extern "C" BRIMVALE_EXPORT HRESULT DllUnregisterServer()
{
    unregister_all();
    return S_OK;
}
