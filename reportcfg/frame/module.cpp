#include "frame/module.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>

#include "reportcfg/classes.h"

namespace reportcfg {

module_t& module_t::instance()
{
    // Never destroyed: at process exit static objects go before the unload hook runs, and the
    // hook still releases the cached type information through it.
    static module_t* state = new module_t;
    return *state;
}

std::string module_t::library_path() const
{
    Dl_info info {};
    if (!dladdr(reinterpret_cast<void*>(&module_t::instance), &info) || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    return realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
}

HRESULT module_t::type_info(REFIID iid, ITypeInfo** info)
{
    std::lock_guard guard(cache_lock);
    for (auto& [cached_iid, cached] : type_infos)
        if (cached_iid == iid) {
            cached->AddRef();
            *info = cached;
            return S_OK;
        }
    ITypeLib* library = nullptr;
    if (FAILED(LoadRegTypeLib(LIBID_QuorvikLib, QuorvikLib_major, QuorvikLib_minor, 0, &library)))
        return E_NOTIMPL;
    ITypeInfo* found = nullptr;
    HRESULT hr = library->GetTypeInfoOfGuid(iid, &found);
    library->Release();
    if (FAILED(hr) || !found)
        return E_NOTIMPL;
    type_infos.emplace_back(iid, found);
    cleanup.emplace_back([found] { found->Release(); });
    found->AddRef();
    *info = found;
    return S_OK;
}

void module_t::run_cleanup()
{
    std::lock_guard guard(cache_lock);
    for (auto& action : cleanup)
        action();
    cleanup.clear();
    type_infos.clear();
}

debug_stream_t& trace()
{
    static debug_stream_t stream;
    return stream;
}

namespace {

// Process detach: the cached type information goes before the library does.
[[gnu::destructor]] void on_unload()
{
    module().run_cleanup();
}

} // namespace

} // namespace reportcfg
