#include "frame/module.h"

#include <cstdio>
#include <string>

#include "common/utf.h"
#include "platform/com_error.h"
#include "reportcfg/classes.h"

namespace reportcfg {

namespace {

// Dispatch without its type information answers "not implemented", as callers that test for
// that code expect; the loader's own reason stays readable in the error information.
HRESULT not_implemented(HRESULT loader_result, const char* what)
{
    std::u16string reason;
    if (auto record = take_error_info())
        reason = std::move(record->description);
    if (reason.empty()) {
        char code[32];
        std::snprintf(code, sizeof code, "error 0x%08x", static_cast<unsigned>(loader_result));
        reason = to_utf16(code);
    }
    error_record record;
    record.description = to_utf16(what) + u": " + reason;
    record.source = u"IDispatch";
    record.iid = IDispatch::iid;
    set_error_info(record);
    return E_NOTIMPL;
}

} // namespace

module_t& module_t::instance()
{
    // Never destroyed: at process exit static objects go before the unload hook runs, and the
    // hook still releases the cached type information through it.
    static module_t* state = new module_t;
    return *state;
}

HRESULT module_t::type_info(REFIID iid, ITypeInfo** info)
{
    std::lock_guard guard(cache_lock);
    for (auto const& [cached_iid, cached] : type_infos)
        if (cached_iid == iid) {
            *info = com_ptr<ITypeInfo>(cached).detach();
            return S_OK;
        }
    com_ptr<ITypeLib> library;
    if (HRESULT hr = LoadRegTypeLib(LIBID_QuorvikLib, QuorvikLib_major, QuorvikLib_minor, 0, library.put()); FAILED(hr))
        return not_implemented(hr, "the type library QuorvikLib cannot be loaded");
    com_ptr<ITypeInfo> found;
    if (HRESULT hr = library->GetTypeInfoOfGuid(iid, found.put()); FAILED(hr))
        return not_implemented(hr, "the type library QuorvikLib does not describe this interface");
    type_infos.emplace_back(iid, found);
    *info = found.detach();
    return S_OK;
}

void module_t::run_cleanup()
{
    std::lock_guard guard(cache_lock);
    for (auto& entry : type_infos)
        entry.second.reset();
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
