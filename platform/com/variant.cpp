// Variants: initialisation, clearing, copying and the type conversions automation needs.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

#include "common/utf.h"
#include "win32/oleauto.h"

namespace {

// A variant's value with references followed, seen as a double, when it is numeric.
std::optional<double> numeric_value(const VARIANT& v)
{
    // With VT_BYREF set, each value is read through its pointer; VT_TYPEMASK strips the flag bits
    // so both forms share one case.
    bool byref = (v.vt & VT_BYREF) != 0;
    switch (v.vt & VT_TYPEMASK) {
    // An empty variant counts as zero, so it converts to 0, false or "".
    case VT_EMPTY: return 0.0;
    // Reading through signed char makes VT_I1 signed whatever the signedness of plain char.
    case VT_I1: return static_cast<double>(static_cast<signed char>(byref ? *static_cast<char*>(v.byref) : v.cVal));
    case VT_UI1: return byref ? *v.pbVal : v.bVal;
    case VT_I2: return byref ? *v.piVal : v.iVal;
    case VT_UI2: return byref ? *static_cast<USHORT*>(v.byref) : v.uiVal;
    case VT_I4: return byref ? *v.plVal : v.lVal;
    case VT_UI4: return byref ? *static_cast<ULONG*>(v.byref) : v.ulVal;
    case VT_INT: return byref ? *v.pintVal : v.intVal;
    case VT_UINT: return byref ? *v.puintVal : v.uintVal;
    case VT_I8: return static_cast<double>(byref ? *v.pllVal : v.llVal);
    case VT_UI8: return static_cast<double>(byref ? *static_cast<ULONGLONG*>(v.byref) : v.ullVal);
    case VT_R4: return byref ? *v.pfltVal : v.fltVal;
    case VT_R8: return byref ? *v.pdblVal : v.dblVal;
    case VT_DATE: return byref ? *v.pdate : v.date;
    // True becomes -1.0, matching VARIANT_TRUE and the -1 that VariantChangeType gives the text
    // "true".
    case VT_BOOL: return (byref ? *v.pboolVal : v.boolVal) ? -1.0 : 0.0;
    case VT_ERROR: return byref ? *v.pscode : v.scode;
    default: return std::nullopt;
    }
}

// Trims spaces and tabs at both ends, drops one leading '+' (which from_chars does not accept),
// then requires from_chars to use every remaining character. " +12.5 " gives 12.5; "12abc", "" and
// "  " give none.
std::optional<double> parse_number(std::u16string_view text)
{
    std::string narrow = to_utf8(text);
    auto first = narrow.find_first_not_of(" \t");
    auto last = narrow.find_last_not_of(" \t");
    if (first == std::string::npos)
        return std::nullopt;
    narrow = narrow.substr(first, last - first + 1);
    if (!narrow.empty() && narrow.front() == '+')
        narrow.erase(0, 1);
    double value = 0;
    auto [end, error] = std::from_chars(narrow.data(), narrow.data() + narrow.size(), value);
    if (error != std::errc() || end != narrow.data() + narrow.size())
        return std::nullopt;
    return value;
}

// Chooses the precision from the source type, with VT_BYREF masked off: VT_R4 keeps 7 significant
// digits, VT_R8 and VT_DATE keep 15, and every other type prints a whole number, so 42 gives "42".
std::u16string format_number(const VARIANT& v, double value)
{
    char text[64];
    switch (v.vt & VT_TYPEMASK) {
    case VT_R4:
        std::snprintf(text, sizeof text, "%.7g", value);
        break;
    case VT_R8:
    case VT_DATE:
        std::snprintf(text, sizeof text, "%.15g", value);
        break;
    default:
        std::snprintf(text, sizeof text, "%.0f", value);
        break;
    }
    return to_utf16(text);
}

// The range check is done in double before any cast, because converting an out-of-range double to
// an integer type is undefined. fits<BYTE>(255.0) is true and fits<BYTE>(256.0) is false.
template <class T>
bool fits(double value)
{
    return value >= static_cast<double>(std::numeric_limits<T>::lowest())
        && value <= static_cast<double>(std::numeric_limits<T>::max());
}

// Integers round half to even, as automation does.
double round_integer(double value) { return std::nearbyint(value); }

} // namespace

// A null pointer is ignored. Any old contents are overwritten without being freed; the brecVal
// assignment zeroes the first two pointers of the value union.
extern "C" void VariantInit(VARIANT* value)
{
    if (!value)
        return;
    value->vt = VT_EMPTY;
    value->wReserved1 = value->wReserved2 = value->wReserved3 = 0;
    value->brecVal = { nullptr, nullptr };
}

// Frees or releases owned contents only for a plain BSTR, IUnknown or IDispatch. A VT_BYREF
// variant points at data it does not own, so that data is left alone. The variant is then reset to
// empty.
extern "C" HRESULT VariantClear(VARIANT* value)
{
    if (!value)
        return E_INVALIDARG;
    if (!(value->vt & VT_BYREF)) {
        switch (value->vt) {
        case VT_BSTR: SysFreeString(value->bstrVal); break;
        case VT_UNKNOWN:
            if (value->punkVal)
                value->punkVal->Release();
            break;
        case VT_DISPATCH:
            if (value->pdispVal)
                value->pdispVal->Release();
            break;
        default: break;
        }
    }
    VariantInit(value);
    return S_OK;
}

// The copy is prepared before the destination is cleared, so a failed BSTR allocation leaves the
// destination untouched. A VT_BYREF source is copied as its pointer only.
extern "C" HRESULT VariantCopy(VARIANT* destination, const VARIANT* source)
{
    if (!destination || !source)
        return E_INVALIDARG;
    if (destination == source)
        return S_OK;
    VARIANT copy = *source;
    if (!(source->vt & VT_BYREF)) {
        if (source->vt == VT_BSTR && source->bstrVal) {
            copy.bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
            if (!copy.bstrVal)
                return E_OUTOFMEMORY;
        } else if (source->vt == VT_UNKNOWN && source->punkVal) {
            source->punkVal->AddRef();
        } else if (source->vt == VT_DISPATCH && source->pdispVal) {
            source->pdispVal->AddRef();
        }
    }
    VariantClear(destination);
    *destination = copy;
    return S_OK;
}

// The result is built in a local variant, and the destination is replaced only on success, so
// every error return leaves it unchanged. Of the flags, only VARIANT_ALPHABOOL is used.
extern "C" HRESULT VariantChangeType(VARIANT* destination, const VARIANT* source, USHORT flags, VARTYPE type)
{
    if (!destination || !source)
        return E_INVALIDARG;
    VARIANT result;
    VariantInit(&result);
    VARTYPE from = source->vt & VT_TYPEMASK;
    bool byref = (source->vt & VT_BYREF) != 0;

    // Only a plain variant of the requested type is copied directly; a VT_BYREF source of that
    // type goes through the conversion below, which reads through the pointer.
    if (type == (source->vt & ~VT_BYREF) && !byref)
        return VariantCopy(destination, source);
    if (source->vt == (VT_BYREF | VT_VARIANT))
        return VariantChangeType(destination, source->pvarVal, flags, type);

    std::optional<double> number = numeric_value(*source);
    BSTR text = nullptr;
    // Text is turned into a number first. For VT_BOOL, "true" and "false" are matched in any
    // letter case, so "TRUE" gives -1, and other text is parsed, so " 0 " gives false.
    if (from == VT_BSTR) {
        text = byref ? *source->pbstrVal : source->bstrVal;
        std::u16string_view view(text ? text : u"", SysStringLen(text));
        if (type != VT_BSTR) {
            if (type == VT_BOOL) {
                std::string lower = to_utf8(view);
                for (auto& c : lower)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (lower == "true")
                    number = -1;
                else if (lower == "false")
                    number = 0;
                else
                    number = parse_number(view);
            } else {
                number = parse_number(view);
            }
            // Text that is not a number fails here for every target except VT_BSTR, including
            // VT_EMPTY.
            if (!number)
                return DISP_E_TYPEMISMATCH;
        }
    }

    switch (type) {
    case VT_EMPTY: break;
    // From VT_BOOL, VARIANT_ALPHABOOL chooses "True"/"False", otherwise "-1"/"0".
    case VT_BSTR: {
        std::u16string out;
        if (from == VT_BSTR)
            out.assign(text ? text : u"", SysStringLen(text));
        else if (from == VT_BOOL)
            out = (*number != 0) ? ((flags & VARIANT_ALPHABOOL) ? u"True" : u"-1")
                                 : ((flags & VARIANT_ALPHABOOL) ? u"False" : u"0");
        else if (from == VT_EMPTY)
            out.clear();
        else if (number)
            out = format_number(*source, *number);
        else
            return DISP_E_TYPEMISMATCH;
        result.bstrVal = SysAllocStringLen(out.data(), static_cast<UINT>(out.size()));
        if (!result.bstrVal)
            return E_OUTOFMEMORY;
        break;
    }
    case VT_BOOL:
        if (!number)
            return DISP_E_TYPEMISMATCH;
        result.boolVal = *number != 0 ? VARIANT_TRUE : VARIANT_FALSE;
        break;
    case VT_R8:
    case VT_DATE:
    case VT_R4:
        if (!number)
            return DISP_E_TYPEMISMATCH;
        if (type == VT_R4)
            result.fltVal = static_cast<float>(*number);
        else if (type == VT_R8)
            result.dblVal = *number;
        else
            result.date = *number;
        break;
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
    case VT_I8: {
        if (!number)
            return DISP_E_TYPEMISMATCH;
        // Rounds before the range check: 255.4 becomes 255 and fits VT_UI1, but 255.5 rounds to
        // 256 and gives DISP_E_OVERFLOW. VT_INT and VT_UINT are checked against the LONG and ULONG
        // ranges.
        double value = round_integer(*number);
        bool ok = type == VT_I2 ? fits<SHORT>(value)
            : type == VT_I4 || type == VT_INT ? fits<LONG>(value)
            : type == VT_UI1 ? fits<BYTE>(value)
            : type == VT_UI2 ? fits<USHORT>(value)
            : type == VT_UI4 || type == VT_UINT ? fits<ULONG>(value)
                                              : fits<LONGLONG>(value);
        if (!ok)
            return DISP_E_OVERFLOW;
        switch (type) {
        case VT_I2: result.iVal = static_cast<SHORT>(value); break;
        case VT_I4: result.lVal = static_cast<LONG>(value); break;
        case VT_INT: result.intVal = static_cast<INT>(value); break;
        case VT_UI1: result.bVal = static_cast<BYTE>(value); break;
        case VT_UI2: result.uiVal = static_cast<USHORT>(value); break;
        case VT_UI4: result.ulVal = static_cast<ULONG>(value); break;
        case VT_UINT: result.uintVal = static_cast<UINT>(value); break;
        default: result.llVal = static_cast<LONGLONG>(value); break;
        }
        break;
    }
    case VT_UNKNOWN:
    case VT_DISPATCH: {
        IUnknown* object = nullptr;
        if (from == VT_UNKNOWN || from == VT_DISPATCH)
            object = byref ? *source->ppunkVal : source->punkVal;
        else
            return DISP_E_TYPEMISMATCH;
        // VT_UNKNOWN keeps the same pointer with an AddRef. VT_DISPATCH asks for IDispatch, whose
        // QueryInterface supplies the reference; a null object gives a null dispatch and success.
        if (type == VT_UNKNOWN) {
            result.punkVal = object;
            if (object)
                object->AddRef();
        } else if (object) {
            HRESULT hr = object->QueryInterface(IDispatch::iid, reinterpret_cast<void**>(&result.pdispVal));
            if (FAILED(hr))
                return DISP_E_TYPEMISMATCH;
        }
        break;
    }
    default: return DISP_E_TYPEMISMATCH;
    }
    // The result holds its own string copy or object reference, so clearing the destination is
    // harmless even when it is the same variant as the source.
    result.vt = type;
    VariantClear(destination);
    *destination = result;
    return S_OK;
}
