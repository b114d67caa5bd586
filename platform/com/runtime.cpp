// The object runtime: apartments, and creating objects of component libraries found through the
// registry store. Each library is loaded once per process and kept until it agrees to unload.
#include <dlfcn.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "common/utf.h"
#include "platform/com_error.h"
#include "platform/guid.h"
#include "platform/registry_failure.h"
#include "registry/registry_store.h"
#include "registry/store_location.h"
#include "win32/com.h"
#include "win32/oleauto.h"
#include "win32/registry.h"

namespace {

struct loaded_library {
    void* handle { nullptr };
    DllGetClassObject_fn get_class_object { nullptr };
    DllCanUnloadNow_fn can_unload_now { nullptr };
};

std::mutex libraries_mutex;
// By library path, so two classes of one library share one load.
std::map<std::string, loaded_library>& libraries()
{
    static std::map<std::string, loaded_library> loaded;
    return loaded;
}

thread_local int apartment_depth = 0;

// The store could not tell whether a class is registered: a failure of the store, not of the
// class, reported with the store's own code.
struct store_failure {
    LONG code { ERROR_SUCCESS };
};

// The library path registered for a class, or empty when the class is not registered; throws
// store_failure when the store cannot be read.
std::string read_registered_library(REFCLSID clsid)
{
    std::string key = "CLSID\\" + guid_to_string(clsid) + "\\InprocServer32";
    char path[4096];
    DWORD size = sizeof path;
    LONG status = RegGetValueA(
        HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, path, &size);
    if (status == ERROR_SUCCESS)
        return path;
    if (!registry_store_failure(status).empty())
        throw store_failure { status };
    return {};
}

// Sets the thread's error information for a failure of the runtime itself.
HRESULT failure_with_description(HRESULT code, const std::string& description)
{
    try {
        set_error_info({ to_utf16(description), u"CoGetClassObject", IID_IUnknown, {}, 0 });
    } catch (const std::bad_alloc&) {
        // The code alone still says what failed.
    }
    return code;
}

// The libraries classes were found registered to, valid while the store's stamp stays the same,
// so creating an object does not query the store each time and still sees a class registered or
// removed by any process at once. Per thread, like the connection the stamp is taken on.
struct class_lookups_t {
    std::optional<store_stamp_t> stamp;
    std::vector<std::pair<CLSID, std::string>> libraries;
};

thread_local class_lookups_t class_lookups;

std::string registered_library(REFCLSID clsid)
{
    std::optional<store_stamp_t> stamp;
    try {
        stamp = store_stamp(registry_store_file());
    } catch (...) {
        // A store that cannot be looked at now: read it the long way, which reports that.
        class_lookups = {};
        return read_registered_library(clsid);
    }
    if (stamp != class_lookups.stamp)
        class_lookups = { std::move(stamp), {} };
    for (auto const& [cached_clsid, path] : class_lookups.libraries)
        if (std::memcmp(&cached_clsid, &clsid, sizeof clsid) == 0)
            return path;
    // Read after the stamp was taken: a change in between makes the next stamp differ.
    auto path = read_registered_library(clsid);
    class_lookups.libraries.emplace_back(clsid, path);
    return path;
}

HRESULT load_library(const std::string& path, loaded_library& library)
{
    std::lock_guard lock(libraries_mutex);
    auto found = libraries().find(path);
    if (found != libraries().end()) {
        library = found->second;
        return S_OK;
    }
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // The loader says why (a missing file, a missing dependency, an unresolved symbol).
        const char* reason = dlerror();
        return failure_with_description(
            CO_E_DLLNOTFOUND, "cannot load " + path + ": " + (reason ? reason : "unknown error"));
    }
    loaded_library loaded { handle, reinterpret_cast<DllGetClassObject_fn>(dlsym(handle, "DllGetClassObject")),
        reinterpret_cast<DllCanUnloadNow_fn>(dlsym(handle, "DllCanUnloadNow")) };
    if (!loaded.get_class_object) {
        dlclose(handle);
        return failure_with_description(CO_E_ERRORINDLL, path + " has no DllGetClassObject entry point");
    }
    libraries()[path] = loaded;
    library = loaded;
    return S_OK;
}

} // namespace

extern "C" HRESULT CoInitialize(void*)
{
    return apartment_depth++ == 0 ? S_OK : S_FALSE;
}

extern "C" void CoUninitialize()
{
    if (apartment_depth > 0)
        --apartment_depth;
}

extern "C" HRESULT CoGetClassObject(REFCLSID clsid, DWORD, void*, REFIID riid, void** object)
{
    if (!object)
        return E_INVALIDARG;
    *object = nullptr;
    // A record an earlier failure left on the thread must not be read as the cause of this one;
    // the runtime's own failures that have more to say than their code set a record of their own.
    SetErrorInfo(0, nullptr);
    std::string path;
    try {
        path = registered_library(clsid);
    } catch (const store_failure& failure) {
        return failure_with_description(HRESULT_FROM_WIN32(failure.code),
            "cannot look up the class " + guid_to_string(clsid) + ": " + registry_store_failure(failure.code));
    }
    if (path.empty())
        return REGDB_E_CLASSNOTREG;
    loaded_library library;
    if (HRESULT hr = load_library(path, library); FAILED(hr))
        return hr;
    return library.get_class_object(clsid, riid, object);
}

extern "C" HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object)
{
    if (!object)
        return E_INVALIDARG;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    if (HRESULT hr = CoGetClassObject(clsid, context, nullptr, IClassFactory::iid, reinterpret_cast<void**>(&factory));
        FAILED(hr))
        return hr;
    HRESULT hr = factory->CreateInstance(outer, riid, object);
    factory->Release();
    return hr;
}

extern "C" void CoFreeUnusedLibraries()
{
    std::lock_guard lock(libraries_mutex);
    for (auto it = libraries().begin(); it != libraries().end();) {
        if (it->second.can_unload_now && it->second.can_unload_now() == S_OK) {
            dlclose(it->second.handle);
            it = libraries().erase(it);
        } else {
            ++it;
        }
    }
}
