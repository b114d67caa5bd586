// The four entry points of the component library.
#include "frame/class_table.h"
#include "frame/module.h"
#include "platform/component_server.h"
#include "platform/export.h"

using namespace reportcfg;

namespace {

// Same identifier as LIBID_QuorvikLib, written as text and passed to the server together with the
// class table.
constexpr const char* type_library_id = "{9BF6492B-9CCD-43EA-B3EE-DEDCE532B95B}";

component_server<module_t>& server()
{
    // Function-local static, created on the first call, whether that comes from on_load or from an
    // entry point.
    static component_server<module_t> instance(class_table(), type_library_id);
    return instance;
}

// The class objects exist from load to unload.
[[gnu::constructor]] void on_load()
{
    // Runs at load time, so the class objects exist before any entry point is called.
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
    // Registration is given the module's trace channel.
    return server().register_server(trace());
}

extern "C" BRIMVALE_EXPORT HRESULT DllUnregisterServer()
{
    return server().unregister_server();
}
