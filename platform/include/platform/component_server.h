// The server side of an in-process component library: one class object per creatable class,
// the four entry points' work, and the class keys registration writes and removes. A library
// gives its class table and its module state (`Module::instance()` with `lock()`, `unlock()` and
// `count()` over the live count), and its entry points forward here:
//
//   component_server<module_t>& server()
//   {
//       static component_server<module_t> instance(class_table(), type_library_id);
//       return instance;
//   }
//   extern "C" BRIMVALE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
//   {
//       return server().get_class_object(clsid, iid, out);
//   }
#pragma once

#include <filesystem>
#include <memory>
#include <ostream>
#include <span>
#include <vector>

#include "common/export.h"
#include "platform/com_ptr.h"
#include "platform/interface_table.h"
#include "win32/com.h"

// One creatable class of a library's class table.
struct component_class {
    const char* name; // the class key's default value
    const CLSID* clsid;
    IUnknown* (*create)(); // a new object with no references yet; throws on failure
};

// The full path of the library file that holds `address` (links resolved), or empty.
PLATFORM_API std::filesystem::path library_path_of(const void* address);

// Writes the entries of every class in table order: under "CLSID\{clsid}" the key
// "InprocServer32" with the library path and the threading model "Apartment", the key "TypeLib"
// with `type_library` when one is given, then the class name as the class key's value.
// Throws on the first failure.
PLATFORM_API void register_component_classes(
    std::span<const component_class> classes, const std::string& library, const char* type_library);
// Removes each class's key with everything below it. Failures are ignored: removing what is not
// there succeeds, and one class that cannot be removed does not keep the others.
PLATFORM_API void unregister_component_classes(std::span<const component_class> classes) noexcept;
// DllRegisterServer of the library file that holds `address`: registers every class, and on the
// first failure removes them all again. A com_error gives its code, with its error information
// set without source or interface; any other failure writes its message to `trace` and gives
// E_FAIL.
PLATFORM_API HRESULT register_component_server(std::span<const component_class> classes, const void* address,
    const char* type_library, std::ostream& trace) noexcept;
// Sets the error information of a class whose creation failed (source
// "ClassFactory.CreateInstance({iid})", interface IUnknown) and gives its result code.
PLATFORM_API HRESULT report_creation_failure(REFIID iid) noexcept;

// The class object of one class: it exists as long as the library is loaded and is never freed;
// its references count as server locks in the module's live count.
template <class Module> class class_factory_t final : public IClassFactory {
public:
    explicit class_factory_t(const component_class& entry) noexcept
        : entry(entry)
    {
    }

    HRESULT QueryInterface(REFIID iid, void** out) noexcept override
    {
        return query_table<::entry<IUnknown, IClassFactory>, ::entry<IClassFactory>>(this, iid, out);
    }
    ULONG AddRef() noexcept override
    {
        Module::instance().lock();
        return 2;
    }
    ULONG Release() noexcept override
    {
        Module::instance().unlock();
        return 1;
    }
    // No aggregation; a failure to create is reported with error information; an object whose
    // query fails is destroyed at once.
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        if (!out)
            return E_POINTER;
        *out = nullptr;
        IUnknown* object = nullptr;
        try {
            object = entry.create();
        } catch (...) {
            return report_creation_failure(iid);
        }
        com_ptr<IUnknown> holder(object);
        return object->QueryInterface(iid, out);
    }
    HRESULT LockServer(BOOL lock) noexcept override
    {
        if (lock)
            Module::instance().lock();
        else
            Module::instance().unlock();
        return S_OK;
    }

    const component_class& entry;
};

// The class objects of a library, made together with it (when the library loads), and what its
// entry points do with them.
template <class Module> class component_server {
public:
    // `type_library` is the identifier registration writes under each class's "TypeLib" key,
    // or null for none. The table must outlive the server.
    explicit component_server(std::span<const component_class> classes, const char* type_library = nullptr)
        : classes(classes)
        , type_library(type_library)
    {
        for (auto const& entry : classes)
            objects.push_back(std::make_unique<class_factory_t<Module>>(entry));
    }

    // DllGetClassObject: the class object's QueryInterface, or CLASS_E_CLASSNOTAVAILABLE.
    HRESULT get_class_object(REFCLSID clsid, REFIID iid, void** out) noexcept
    {
        if (out)
            *out = nullptr;
        for (auto const& object : objects)
            if (*object->entry.clsid == clsid)
                return object->QueryInterface(iid, out);
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    // DllCanUnloadNow: S_OK once no object, class object reference or lock is live.
    HRESULT can_unload_now() const noexcept { return Module::instance().count() == 0 ? S_OK : S_FALSE; }
    // DllRegisterServer, with the library file that holds the module.
    HRESULT register_server(std::ostream& trace) noexcept
    {
        return register_component_server(
            classes, reinterpret_cast<const void*>(&Module::instance), type_library, trace);
    }
    // DllUnregisterServer: always S_OK.
    HRESULT unregister_server() noexcept
    {
        unregister_component_classes(classes);
        return S_OK;
    }

private:
    std::span<const component_class> classes;
    const char* type_library { nullptr };
    std::vector<std::unique_ptr<class_factory_t<Module>>> objects;
};
