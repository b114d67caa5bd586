// Calling an interface operation through its vtable slot with arguments that arrive as variants.
// The call is built at run time with libffi from the operation's description: the instance
// first, then each [in] argument converted to its parameter type, then the place of the result.
#include <ffi.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "com/type_library.h"
#include "platform/com_error.h"

namespace typelib {

struct call_interface_t {
    ffi_cif cif {};
    std::vector<ffi_type*> types; // the instance, each [in] argument, the result's place
    // Calls whose every argument travels in a general register (pointers, longs and bools, at
    // most four with the instance) are made with a plain call; the rest go through libffi.
    bool direct { false };
};

namespace {

// VARIANT passed by value: 24 bytes, 8-byte aligned (vt and three reserved words, then the
// 16-byte union). The element types only fix size and alignment.
ffi_type* variant_ffi_type()
{
    static ffi_type* elements[] = { &ffi_type_uint16, &ffi_type_uint16, &ffi_type_uint16, &ffi_type_uint16,
        &ffi_type_uint64, &ffi_type_uint64, nullptr };
    static ffi_type type { 0, 0, FFI_TYPE_STRUCT, elements };
    // libffi lays the structure out on first use; do it once, under the static's guard.
    static const bool laid_out = [] {
        ffi_cif cif;
        ffi_type* arguments[] = { &type };
        return ffi_prep_cif(&cif, FFI_DEFAULT_ABI, 1, &ffi_type_void, arguments) == FFI_OK;
    }();
    (void)laid_out;
    return &type;
}

ffi_type* ffi_type_of(value_kind kind)
{
    switch (kind) {
    case value_kind::long_value:
        return &ffi_type_sint32;
    case value_kind::bool_value:
        return &ffi_type_sint16;
    case value_kind::double_value:
    case value_kind::date_value:
        return &ffi_type_double;
    case value_kind::variant:
        return variant_ffi_type();
    case value_kind::text:
    case value_kind::object:
        return &ffi_type_pointer;
    }
    return &ffi_type_pointer;
}

// One argument's converted value; what it owns is freed when the call is done.
struct argument_t {
    VARIANT converted; // an owned conversion (text), or the borrowed variant passed by value
    bool owns_converted { false };
    LONG long_value { 0 };
    VARIANT_BOOL bool_value { 0 };
    double double_value { 0 };
    void* pointer { nullptr };
    IUnknown* queried { nullptr };

    argument_t() { VariantInit(&converted); }
    ~argument_t()
    {
        if (owns_converted)
            VariantClear(&converted);
        if (queried)
            queried->Release();
    }
    argument_t(const argument_t&) = delete;
    argument_t& operator=(const argument_t&) = delete;
};

// The variant itself, with a reference to a variant followed.
const VARIANT& deref(const VARIANT& value)
{
    return value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal ? *value.pvarVal : value;
}

HRESULT convert(const VARIANT& source, VARTYPE type, VARIANT& out)
{
    VariantInit(&out);
    return VariantChangeType(&out, &source, 0, type);
}

// Fills `argument` from `source` for a parameter of `type`; the address for the call is `*value`.
HRESULT prepare(const VARIANT& raw, const value_type& type, argument_t& argument, void*& value)
{
    const VARIANT& source = deref(raw);
    VARIANT scratch;
    HRESULT hr = S_OK;
    switch (type.kind) {
    case value_kind::long_value:
        if (SUCCEEDED(hr = convert(source, VT_I4, scratch)))
            argument.long_value = scratch.lVal;
        value = &argument.long_value;
        break;
    case value_kind::bool_value:
        if (SUCCEEDED(hr = convert(source, VT_BOOL, scratch)))
            argument.bool_value = scratch.boolVal;
        value = &argument.bool_value;
        break;
    case value_kind::double_value:
    case value_kind::date_value:
        if (SUCCEEDED(hr = convert(source, type.kind == value_kind::date_value ? VT_DATE : VT_R8, scratch)))
            argument.double_value = scratch.dblVal;
        value = &argument.double_value;
        break;
    case value_kind::text:
        if (source.vt == VT_BSTR) {
            argument.pointer = source.bstrVal;
        } else if (source.vt == (VT_BYREF | VT_BSTR)) {
            argument.pointer = *source.pbstrVal;
        } else if (SUCCEEDED(hr = convert(source, VT_BSTR, argument.converted))) {
            argument.owns_converted = true;
            argument.pointer = argument.converted.bstrVal;
        }
        value = &argument.pointer;
        break;
    case value_kind::variant:
        argument.converted = source; // borrowed: [in] variants stay the caller's
        value = &argument.converted;
        break;
    case value_kind::object: {
        IUnknown* object = nullptr;
        VARTYPE base = source.vt & VT_TYPEMASK;
        if (source.vt == VT_EMPTY || source.vt == VT_NULL)
            object = nullptr;
        else if (base == VT_UNKNOWN || base == VT_DISPATCH)
            object = (source.vt & VT_BYREF) ? *source.ppunkVal : source.punkVal;
        else
            hr = DISP_E_TYPEMISMATCH;
        if (SUCCEEDED(hr) && object) {
            void* asked = nullptr;
            if (FAILED(object->QueryInterface(type.iid, &asked)))
                hr = DISP_E_TYPEMISMATCH;
            argument.queried = static_cast<IUnknown*>(asked);
            argument.pointer = asked;
        }
        value = &argument.pointer;
        break;
    }
    }
    return hr;
}

// The operation's result, in the form its [retval] parameter writes it.
union result_place {
    LONG long_value;
    VARIANT_BOOL bool_value;
    double double_value;
    BSTR text;
    IUnknown* object;
    VARIANT variant;
};

void store_result(const value_type& type, result_place& place, VARIANT* result)
{
    if (!result) {
        if (type.kind == value_kind::text)
            SysFreeString(place.text);
        else if (type.kind == value_kind::object && place.object)
            place.object->Release();
        else if (type.kind == value_kind::variant)
            VariantClear(&place.variant);
        return;
    }
    VariantInit(result);
    switch (type.kind) {
    case value_kind::long_value:
        result->vt = VT_I4;
        result->lVal = place.long_value;
        break;
    case value_kind::bool_value:
        result->vt = VT_BOOL;
        result->boolVal = place.bool_value;
        break;
    case value_kind::double_value:
        result->vt = VT_R8;
        result->dblVal = place.double_value;
        break;
    case value_kind::date_value:
        result->vt = VT_DATE;
        result->date = place.double_value;
        break;
    case value_kind::text:
        result->vt = VT_BSTR;
        result->bstrVal = place.text;
        break;
    case value_kind::variant:
        *result = place.variant;
        break;
    case value_kind::object:
        // Interfaces reached through IDispatch sit at the same address as their IDispatch.
        result->vt = type.dispatch ? VT_DISPATCH : VT_UNKNOWN;
        result->punkVal = place.object;
        break;
    }
}

void fill_exception(EXCEPINFO& exception, HRESULT code)
{
    exception = EXCEPINFO {};
    exception.scode = code;
    if (auto record = take_error_info()) {
        auto text = [](const std::u16string& value) {
            return value.empty() ? nullptr : SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
        };
        exception.bstrSource = text(record->source);
        exception.bstrDescription = text(record->description);
        exception.bstrHelpFile = text(record->help_file);
        exception.dwHelpContext = record->help_context;
    }
}

#if defined(__x86_64__) || defined(__aarch64__)
// On these ABIs an argument of pointer, 32-bit or 16-bit integer type is passed in the next
// general register, and a caller that widens it to 64 bits with its sign meets every callee's
// expectation; so one function type of 64-bit words serves every such operation, as it does
// inside libffi, without libffi's per-call marshalling.
constexpr bool has_direct_calls = true;
#else
constexpr bool has_direct_calls = false;
#endif
constexpr std::size_t max_direct_words = 4;

bool travels_in_general_register(value_kind kind)
{
    return kind == value_kind::long_value || kind == value_kind::bool_value || kind == value_kind::text
        || kind == value_kind::object;
}

// The 64-bit word a general register carries for the argument whose value lies at `value`.
std::uintptr_t word_of(value_kind kind, const void* value)
{
    switch (kind) {
    case value_kind::long_value:
        return static_cast<std::uintptr_t>(static_cast<std::intptr_t>(*static_cast<const LONG*>(value)));
    case value_kind::bool_value:
        return static_cast<std::uintptr_t>(static_cast<std::intptr_t>(*static_cast<const VARIANT_BOOL*>(value)));
    default:
        return reinterpret_cast<std::uintptr_t>(*static_cast<void* const*>(value));
    }
}

HRESULT call_direct(void* function, const member_t& member, void* const* values, std::size_t count)
{
    std::uintptr_t words[max_direct_words] {};
    words[0] = reinterpret_cast<std::uintptr_t>(*static_cast<void* const*>(values[0]));
    std::size_t const in_count = member.in_count();
    for (std::size_t i = 0; i < in_count; ++i)
        words[i + 1] = word_of(member.parameters[i].type.kind, values[i + 1]);
    if (count > in_count + 1)
        words[count - 1] = reinterpret_cast<std::uintptr_t>(*static_cast<void* const*>(values[count - 1]));
    using word = std::uintptr_t;
    switch (count) {
    case 1:
        return reinterpret_cast<HRESULT (*)(word)>(function)(words[0]);
    case 2:
        return reinterpret_cast<HRESULT (*)(word, word)>(function)(words[0], words[1]);
    case 3:
        return reinterpret_cast<HRESULT (*)(word, word, word)>(function)(words[0], words[1], words[2]);
    default:
        return reinterpret_cast<HRESULT (*)(word, word, word, word)>(function)(words[0], words[1], words[2], words[3]);
    }
}

// Calls with at most this many [in] arguments keep everything on the stack.
constexpr std::size_t small_argument_count = 4;

HRESULT call_with(void* instance, const member_t& member, const DISPPARAMS& params, VARIANT* result,
    EXCEPINFO* exception, UINT* arg_error, std::span<argument_t> arguments, std::span<void*> values)
{
    std::size_t const in_count = member.in_count();
    values[0] = &instance;
    for (std::size_t i = 0; i < in_count; ++i) {
        // Arguments arrive last first; a put's value, named or not, is rgvarg[0].
        UINT position = static_cast<UINT>(in_count - 1 - i);
        if (HRESULT hr = prepare(params.rgvarg[position], member.parameters[i].type, arguments[i], values[i + 1]);
            FAILED(hr)) {
            if (arg_error)
                *arg_error = position;
            return hr == DISP_E_OVERFLOW ? hr : DISP_E_TYPEMISMATCH;
        }
    }
    result_place place;
    std::memset(&place, 0, sizeof place);
    void* place_address = &place;
    if (member.has_result())
        values[in_count + 1] = &place_address;

    void** vtable = *static_cast<void***>(instance);
    HRESULT hr = S_OK;
    if (member.call->direct) {
        hr = call_direct(vtable[member.slot], member, values.data(), member.call->types.size());
    } else {
        // libffi does not change a prepared interface while calling through it.
        auto& cif = const_cast<ffi_cif&>(member.call->cif);
        ffi_arg returned = 0;
        ffi_call(&cif, FFI_FN(vtable[member.slot]), &returned, values.data());
        hr = static_cast<HRESULT>(static_cast<std::int32_t>(returned));
    }

    if (FAILED(hr)) {
        if (!exception)
            return hr;
        fill_exception(*exception, hr);
        return DISP_E_EXCEPTION;
    }
    if (member.has_result())
        store_result(member.parameters.back().type, place, result);
    else if (result)
        VariantInit(result);
    return S_OK;
}

} // namespace

void prepare_calls(library_t& library)
{
    for (auto& type : library.types)
        for (auto& member : type.members) {
            if (member.slot < 0 || member.call)
                continue;
            auto call = std::make_shared<call_interface_t>();
            call->types.push_back(&ffi_type_pointer);
            for (std::size_t i = 0; i < member.in_count(); ++i)
                call->types.push_back(ffi_type_of(member.parameters[i].type.kind));
            if (member.has_result())
                call->types.push_back(&ffi_type_pointer);
            if (ffi_prep_cif(&call->cif, FFI_DEFAULT_ABI, static_cast<unsigned>(call->types.size()), &ffi_type_sint32,
                    call->types.data())
                != FFI_OK)
                throw description_error("the call of " + member.name + " cannot be prepared");
            call->direct = has_direct_calls && call->types.size() <= max_direct_words;
            for (std::size_t i = 0; i < member.in_count(); ++i)
                call->direct = call->direct && travels_in_general_register(member.parameters[i].type.kind);
            member.call = std::move(call);
        }
}

HRESULT invoke_member(void* instance, const member_t& member, const DISPPARAMS& params, VARIANT* result,
    EXCEPINFO* exception, UINT* arg_error) noexcept
{
    try {
        if (!member.call)
            return E_UNEXPECTED;
        std::size_t const in_count = member.in_count();
        if (in_count == 0) {
            std::array<void*, 2> values {};
            return call_with(instance, member, params, result, exception, arg_error, {}, values);
        }
        if (in_count <= small_argument_count) {
            std::array<argument_t, small_argument_count> arguments;
            std::array<void*, small_argument_count + 2> values {};
            return call_with(instance, member, params, result, exception, arg_error, arguments, values);
        }
        std::vector<argument_t> arguments(in_count);
        std::vector<void*> values(in_count + 2);
        return call_with(instance, member, params, result, exception, arg_error, arguments, values);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

} // namespace typelib
