/*
 * Calls IDispatch members by name. dispatch_call gets the DISPID through dispatch_id_of, passes
 * the arguments through invoke_dispatch and turns each failing HRESULT into a com_error. When
 * Invoke reports an exception, take_exception_info moves the strings out of the filled EXCEPINFO
 * into an error_record. The two lower helpers return HRESULTs and map allocation failure to
 * E_OUTOFMEMORY instead of throwing.
 */
#include "platform/dispatch.h"

#include <string>
#include <vector>

#include "common/utf.h"
#include "platform/bstr.h"
#include "platform/com_error.h"

namespace {

// True for both kinds of property put; these calls get the named DISPID_PROPERTYPUT argument and
// no result slot.
bool is_put(WORD flags) { return (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0; }

} // namespace

error_record take_exception_info(EXCEPINFO& exception)
{
    // The wrappers take ownership of the three strings and the fields are then nulled, so the
    // EXCEPINFO no longer refers to them.
    bstr_t description = bstr_t::adopt(exception.bstrDescription);
    bstr_t source = bstr_t::adopt(exception.bstrSource);
    bstr_t help_file = bstr_t::adopt(exception.bstrHelpFile);
    exception.bstrDescription = exception.bstrSource = exception.bstrHelpFile = nullptr;
    error_record record;
    record.description = description.str();
    record.source = source.str();
    record.help_file = help_file.str();
    record.help_context = exception.dwHelpContext;
    return record;
}

HRESULT dispatch_id_of(IDispatch* object, std::u16string_view name, DISPID* id) noexcept
{
    if (!object || !id)
        return E_POINTER;
    *id = DISPID_UNKNOWN;
    try {
        // GetIDsOfNames needs a writable, NUL-terminated name, so the view is copied into an
        // owning string.
        std::u16string text(name);
        LPOLESTR names[] = { text.data() };
        return object->GetIDsOfNames(GUID_NULL, names, 1, 0, id);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT invoke_dispatch(IDispatch* object, DISPID id, WORD flags, std::span<const variant_t> arguments,
                        VARIANT* result, EXCEPINFO* exception, UINT* arg_error) noexcept
{
    if (!object)
        return E_POINTER;
    try {
        // Borrowed copies: the variants stay owned by `arguments`, and Invoke only reads [in] ones.
        std::vector<VARIANT> reversed;
        reversed.reserve(arguments.size());
        // IDispatch takes arguments last first, so arguments {a, b, c} become rgvarg {c, b, a}.
        for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
            reversed.push_back(it->get());
        DISPID put_id = DISPID_PROPERTYPUT;
        bool put = is_put(flags);
        // For a put, rgvarg[0], the last argument, is the one named DISPID_PROPERTYPUT, as
        // property puts require.
        DISPPARAMS params { reversed.data(), put ? &put_id : nullptr, static_cast<UINT>(reversed.size()),
                            put ? 1u : 0u };
        UINT ignored_arg_error = 0;
        // Invoke always gets a place to write the failing argument index, even when the caller
        // passed none.
        return object->Invoke(id, GUID_NULL, 0, flags, &params, result, exception,
                              arg_error ? arg_error : &ignored_arg_error);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

variant_t dispatch_call(IDispatch* object, std::string_view name, WORD flags, std::span<const variant_t> arguments)
{
    std::string text(name);
    DISPID id = DISPID_UNKNOWN;
    if (HRESULT hr = dispatch_id_of(object, to_utf16(name), &id); FAILED(hr)) {
        if (hr == DISP_E_UNKNOWNNAME)
            throw com_error(hr, "no operation named " + text);
        throw com_error(hr, "cannot look up " + text + " (is the type library registered?)");
    }
    variant_t result;
    EXCEPINFO exception {};
    UINT arg_error = 0;
    // A property put passes no result slot, so the returned variant stays empty.
    HRESULT hr = invoke_dispatch(object, id, flags, arguments, is_put(flags) ? nullptr : result.put(), &exception,
                                 &arg_error);
    if (hr == DISP_E_EXCEPTION)
        throw com_error(exception.scode, take_exception_info(exception));
    if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW)
        throw com_error(hr, text + ": argument " + std::to_string(arguments.size() - arg_error) + " does not fit");
    if (FAILED(hr))
        throw com_error(hr, text + " failed");
    return result;
}
