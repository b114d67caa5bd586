/*
 * Implements the parser object. A factory hands out a new parser_t as IUnknown, and QueryInterface
 * maps the five interfaces through a table. The dispatch methods expose Parse alone, as dispatch
 * id 1. Invoke unpacks its single object argument into an IProfile and forwards it to Parse. Parse
 * refuses a second concurrent run through the running flag and runs its body inside guarded, which
 * yields the HRESULT it returns. Events go out through the one connection point, which the
 * container methods list and look up.
 */
#include "parser/parser.h"

#include <cstring>

#include "frame/class_table.h"
#include "parser/events.h"
#include "parser/parse_run.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/interface_table.h"
#include "reportcfg/iprofiles.h"

namespace logparser {

IUnknown* create_parser()
{
    // The cast picks the IParser base as the IUnknown, because the class derives from several
    // interfaces and the plain conversion could not choose one.
    return static_cast<IParser*>(new parser_t);
}

HRESULT parser_t::QueryInterface(REFIID iid, void** out) noexcept
{
    // IUnknown and IDispatch both resolve to the IParser base, so every request for either yields
    // the same pointer.
    return query_table<entry<IUnknown, IParser>, entry<IDispatch, IParser>, entry<IParser>,
        entry<IConnectionPointContainer>, entry<ISupportErrorInfo>>(this, iid, out);
}

HRESULT parser_t::GetTypeInfoCount(UINT* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT parser_t::GetTypeInfo(UINT, LCID, ITypeInfo** info) noexcept
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    return E_NOTIMPL;
}

HRESULT parser_t::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept
{
    if (!names || !ids)
        return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        // Only the first name can be the method. Later names would be parameter names, and Parse
        // takes none by name, so each gets DISPID_UNKNOWN and the call reports DISP_E_UNKNOWNNAME
        // while still filling every id.
        bool parse = i == 0 && names[i] && std::u16string_view(names[i]) == u"Parse";
        ids[i] = parse ? 1 : DISPID_UNKNOWN;
        if (!parse)
            hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT parser_t::Invoke(
    DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT* arg_error) noexcept
{
    if (id != 1)
        return DISP_E_MEMBERNOTFOUND;
    if (!(flags & DISPATCH_METHOD))
        return DISP_E_MEMBERNOTFOUND;
    if (!params)
        return E_POINTER;
    if (params->cNamedArgs)
        return DISP_E_NONAMEDARGS;
    if (params->cArgs != 1)
        return DISP_E_BADPARAMCOUNT;
    const VARIANT& argument = params->rgvarg[0];
    VARTYPE type = argument.vt & VT_TYPEMASK;
    IUnknown* object = nullptr;
    // A by-reference variant holds a pointer to the interface pointer, so it is dereferenced once.
    if (type == VT_DISPATCH || type == VT_UNKNOWN)
        object = argument.vt & VT_BYREF ? *argument.ppunkVal : argument.punkVal;
    else {
        if (arg_error)
            *arg_error = 0;
        return DISP_E_TYPEMISMATCH;
    }
    com_ptr<IProfile> profile;
    // A null object passes through as a null profile, which Parse then rejects with E_POINTER.
    if (object && FAILED(object->QueryInterface(IProfile::iid, profile.put_void()))) {
        if (arg_error)
            *arg_error = 0;
        return DISP_E_TYPEMISMATCH;
    }
    if (result)
        VariantInit(result);
    return Parse(profile.get());
}

HRESULT parser_t::Parse(IProfile* profile) noexcept
{
    if (!profile)
        return E_POINTER;
    return guarded("LogParser.Parse", IParser::iid, [&] {
        // exchange sets the flag and returns its old value, so a call made while a run is in
        // progress sees true and fails. The guard below clears the flag on every way out, a throw
        // included.
        if (running.exchange(true))
            throw com_error(E_UNEXPECTED, "the parser is already running");
        struct running_reset {
            std::atomic<bool>& flag;
            ~running_reset() { flag = false; }
        } reset { running };
        // The profile and this object stay alive for the whole run, whatever the sinks do.
        com_ptr<IProfile> held(profile);
        com_ptr<IParser> self(this);
        events_t sender(events);
        run_parse(*held, sender);
    });
}

HRESULT parser_t::EnumConnectionPoints(IEnumConnectionPoints** points) noexcept
{
    return enum_connection_points({ &events }, points);
}

HRESULT parser_t::FindConnectionPoint(REFIID iid, IConnectionPoint** point) noexcept
{
    return find_connection_point({ &events }, iid, point);
}

HRESULT parser_t::InterfaceSupportsErrorInfo(REFIID iid) noexcept
{
    return iid == IParser::iid ? S_OK : S_FALSE;
}

} // namespace logparser
