// The four entry points of the component library, and the registry entries it writes.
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

struct key_closer {
    void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using key_ptr = std::unique_ptr<HKEY__, key_closer>;

key_ptr create_key(const std::string& path)
{
    HKEY key = nullptr;
    check_win32(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                nullptr, &key, nullptr));
    return key_ptr(key);
}

// Strings are written with their terminating character.
void set_string(HKEY key, const char* name, const std::string& value)
{
    check_win32(RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>(value.size() + 1)));
}

void register_class(const class_entry& entry, const std::string& library)
{
    std::string key = class_key(entry);
    auto server = create_key(key + "\\InprocServer32");
    set_string(server.get(), nullptr, library);
    set_string(server.get(), "ThreadingModel", "Apartment");
    set_string(create_key(key + "\\TypeLib").get(), nullptr, type_library_id);
    set_string(create_key(key).get(), nullptr, entry.name);
}

// Deletion failures are ignored: unregistering what is not there succeeds.
void unregister_all()
{
    for (auto const& entry : class_table()) {
        std::string key = class_key(entry);
        RegDeleteKeyA(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str());
        RegDeleteKeyA(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str());
        RegDeleteKeyA(HKEY_CLASSES_ROOT, (key + "\\TypeLib").c_str());
        RegDeleteKeyA(HKEY_CLASSES_ROOT, key.c_str());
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
