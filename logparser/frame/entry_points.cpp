// The four entry points of the parser library.
#include "common/debug_stream.h"
#include "frame/class_table.h"
#include "frame/module.h"
#include "platform/component_server.h"
#include "platform/export.h"

using namespace logparser;

namespace {

// Built on first call from the class table; every entry point and the load hook share this one
// instance.
component_server<module_t>& server()
{
    static component_server<module_t> instance(class_table());
    return instance;
}

// The class objects exist from load to unload.
[[gnu::constructor]] void on_load()
{
    // Calling server here builds the class objects when the library loads, before any entry point
    // can be called.
    server();
}

} // namespace

extern "C" BRIMVALE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    return server().get_class_object(clsid, iid, out);
}

extern "C" BRIMVALE_EXPORT HRESULT DllCanUnloadNow()
{
    return server().can_unload_now();
}

extern "C" BRIMVALE_EXPORT HRESULT DllRegisterServer()
{
    // Registration is handed a debug trace stream.
    debug_stream_t trace;
    return server().register_server(trace);
}

extern "C" BRIMVALE_EXPORT HRESULT DllUnregisterServer()
{
    return server().unregister_server();
}
