// A log parser stand-in for the report program's tests: registered and created like the real
// one, it offers one connection point for the parser events and runs the test's action in Parse.
#include "parser/test_parser.h"

#include <atomic>
#include <string>
#include <vector>

#include "common/win32_error.h"
#include "platform/com_ptr.h"
#include "platform/component_server.h"
#include "platform/connection_point.h"
#include "platform/export.h"
#include "platform/guid.h"
#include "platform/registry_key.h"

namespace {

// State shared by every parser object and by the exported control functions: test_parser_configure
// writes the action, context and flags, and Parse, QueryInterface and InterfaceSupportsErrorInfo
// read them at each call, so a new configuration also applies to objects created earlier.
test_parse_action configured_action = nullptr;
void* configured_context = nullptr;
int configured_flags = 0;
// Subscribed sinks in the order Advise added them, each paired with its cookie; Parse hands only
// the first one to the action, and test_parser_sinks reports how many there are. Kept at namespace
// scope, the list is not tied to the life of any one parser object.
std::vector<std::pair<DWORD, com_ptr<IDispatch>>> sinks;
// Each successful Advise takes the current value and moves it on by one, starting at 1, so a
// cookie removed by Unadvise is not handed out again by the next Advise.
DWORD next_cookie = 1;

// One object is the parser, its own connection point container and its single connection point, so
// FindConnectionPoint and GetConnectionPointContainer return this same object and share its one
// reference count.
class test_parser final : public IParser,
                          public IConnectionPointContainer,
                          public IConnectionPoint,
                          public ISupportErrorInfo {
public:
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        // IUnknown and IDispatch both resolve to the IParser base, so identity queries always
        // yield the same pointer. The container is offered only while the no_connection_points
        // flag is clear. IConnectionPoint is not answered here; it is reached only through
        // FindConnectionPoint.
        if (iid == IUnknown::iid || iid == IDispatch::iid || iid == IParser::iid)
            *out = static_cast<IParser*>(this);
        else if (iid == IConnectionPointContainer::iid && !(configured_flags & test_parser_no_connection_points))
            *out = static_cast<IConnectionPointContainer*>(this);
        else if (iid == ISupportErrorInfo::iid)
            *out = static_cast<ISupportErrorInfo*>(this);
        else
            return E_NOINTERFACE;
        // Every interface handed out carries one reference, which the caller gives back with
        // Release.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() noexcept override { return ++references; }
    ULONG Release() noexcept override
    {
        // The decremented count is kept in a local, so the return does not read the member after
        // delete.
        ULONG left = --references;
        if (left == 0)
            delete this;
        return left;
    }

    // With no type information and E_NOTIMPL from the name and Invoke methods, the IDispatch part
    // is an empty shell; callers can only drive the parser through IParser's own methods.
    HRESULT GetTypeInfoCount(UINT* count) noexcept override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) noexcept override
    {
        return E_NOTIMPL;
    }

    // Without a configured action, Parse succeeds and does nothing. Otherwise the action receives
    // the first subscribed sink, or null when none is advised, and its HRESULT becomes Parse's
    // result. This lets a test fire events, set error information or fail at will.
    HRESULT Parse(IProfile* profile) noexcept override
    {
        if (!configured_action)
            return S_OK;
        return configured_action(sinks.empty() ? nullptr : sinks.front().second.get(), profile, configured_context);
    }

    HRESULT EnumConnectionPoints(IEnumConnectionPoints**) noexcept override { return E_NOTIMPL; }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) noexcept override
    {
        if (!point)
            return E_POINTER;
        *point = nullptr;
        // Only the parser event interface has a connection point. Any other identifier gets
        // CONNECT_E_NOCONNECTION, and the out pointer has already been cleared.
        if (riid != DIID_DParserEvents)
            return CONNECT_E_NOCONNECTION;
        *point = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }

    HRESULT GetConnectionInterface(IID* iid) noexcept override
    {
        *iid = DIID_DParserEvents;
        return S_OK;
    }
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) noexcept override
    {
        *container = static_cast<IConnectionPointContainer*>(this);
        AddRef();
        return S_OK;
    }
    // The stored pointer is the sink's answer to a query for the event interface, so the list
    // holds the reference that query added. A sink that refuses the query gets
    // CONNECT_E_CANNOTCONNECT; it leaves the cookie unwritten and uses up no cookie number.
    HRESULT Advise(IUnknown* sink, DWORD* cookie) noexcept override
    {
        if (!sink || !cookie)
            return E_POINTER;
        com_ptr<IDispatch> events;
        if (FAILED(sink->QueryInterface(DIID_DParserEvents, events.put_void())))
            return CONNECT_E_CANNOTCONNECT;
        *cookie = next_cookie++;
        sinks.emplace_back(*cookie, events);
        return S_OK;
    }
    // Only the first entry with a matching cookie is removed, and the method returns at once, so
    // the iterator that erase invalidated is never advanced. An unknown cookie, or one already
    // removed, gets CONNECT_E_NOCONNECTION.
    HRESULT Unadvise(DWORD cookie) noexcept override
    {
        for (auto it = sinks.begin(); it != sinks.end(); ++it)
            if (it->first == cookie) {
                sinks.erase(it);
                return S_OK;
            }
        return CONNECT_E_NOCONNECTION;
    }
    HRESULT EnumConnections(IEnumConnections**) noexcept override { return E_NOTIMPL; }

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) noexcept override
    {
        // Error information is claimed for IParser only, and only while the no_error_info flag is
        // clear. With the flag set, a test gets a parser that disclaims it.
        return riid == IParser::iid && !(configured_flags & test_parser_no_error_info) ? S_OK : S_FALSE;
    }

private:
    // Starts at 1 for the creator's reference, which CreateInstance adopts.
    std::atomic<ULONG> references { 1 };
};

// A single static factory that is never deleted. This is why AddRef and Release return fixed
// numbers instead of keeping a count.
class factory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        *out = iid == IUnknown::iid || iid == IClassFactory::iid ? static_cast<IClassFactory*>(this) : nullptr;
        return *out ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() noexcept override { return 2; }
    ULONG Release() noexcept override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        // The object starts with one reference; the pointer gives it back once the query is done.
        auto parser = com_ptr<IParser>::adopt(new test_parser);
        // If the requested interface is refused, *out stays null and the adopting pointer's
        // release deletes the new object. On success, the object is left with the one reference
        // that the query added.
        return parser->QueryInterface(iid, out);
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

factory the_factory;

} // namespace

// A null action turns Parse back into a no-op that returns S_OK; the flags are test_parser_flags
// bits combined with OR.
extern "C" BRIMVALE_EXPORT void test_parser_configure(test_parse_action action, void* context, int flags)
{
    configured_action = action;
    configured_context = context;
    configured_flags = flags;
}

extern "C" BRIMVALE_EXPORT int test_parser_sinks()
{
    return static_cast<int>(sinks.size());
}

// Only the log parser's class identifier is served; for it, the shared factory answers the
// requested interface.
extern "C" BRIMVALE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (clsid != CLSID_LogParser)
        return CLASS_E_CLASSNOTAVAILABLE;
    return the_factory.QueryInterface(iid, out);
}

extern "C" BRIMVALE_EXPORT HRESULT DllCanUnloadNow()
{
    // The constant S_FALSE keeps the library loaded, so the namespace-scope action, flags and
    // sinks stay valid for as long as the process runs.
    return S_FALSE;
}

extern "C" BRIMVALE_EXPORT HRESULT DllRegisterServer()
{
    try {
        // The library's own path, found from the address of this function, becomes the in-process
        // server of the log parser's class, so a lookup of that class finds this library. A
        // win32_error from creating the key or writing the value is turned into the matching
        // HRESULT.
        auto server = registry_key_t::create(
            HKEY_CLASSES_ROOT, "CLSID\\" + guid_to_string(CLSID_LogParser) + "\\InprocServer32");
        server.write_string("", library_path_of(reinterpret_cast<const void*>(&DllRegisterServer)).string());
        return S_OK;
    } catch (const win32_error& error) {
        return HRESULT_FROM_WIN32(error.code());
    }
}
