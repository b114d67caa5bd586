// An owned VARIANT with the conversions the system uses: text, 32-bit integer, boolean, double,
// empty, interface.
#pragma once

#include <string_view>
#include <utility>

#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "win32/oleauto.h"

class variant_t {
public:
    variant_t() noexcept { VariantInit(&v); }
    explicit variant_t(std::u16string_view text) : variant_t()
    {
        v.bstrVal = make_bstr(text).release();
        v.vt = VT_BSTR;
    }
    explicit variant_t(const char16_t* text) : variant_t(std::u16string_view(text)) { }
    explicit variant_t(LONG value) noexcept : variant_t()
    {
        v.vt = VT_I4;
        v.lVal = value;
    }
    explicit variant_t(bool value) noexcept : variant_t()
    {
        v.vt = VT_BOOL;
        v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    }
    explicit variant_t(double value) noexcept : variant_t()
    {
        v.vt = VT_R8;
        v.dblVal = value;
    }
    // Holds a new reference on the interface.
    explicit variant_t(IDispatch* value) noexcept : variant_t()
    {
        v.vt = VT_DISPATCH;
        v.pdispVal = value;
        if (value)
            value->AddRef();
    }
    variant_t(const variant_t& other) : variant_t()
    {
        if (HRESULT hr = VariantCopy(&v, &other.v); FAILED(hr))
            throw std::bad_alloc();
    }
    variant_t(variant_t&& other) noexcept : v(other.v) { VariantInit(&other.v); }
    ~variant_t() { VariantClear(&v); }
    variant_t& operator=(variant_t other) noexcept
    {
        std::swap(v, other.v);
        return *this;
    }

    // Takes over a VARIANT the caller owns; leaves the source empty.
    static variant_t adopt(VARIANT& raw) noexcept
    {
        variant_t result;
        result.v = raw;
        VariantInit(&raw);
        return result;
    }

    const VARIANT& get() const noexcept { return v; }
    VARIANT* put() noexcept
    {
        VariantClear(&v);
        return &v;
    }
    // A copy that the receiver owns, for passing [in] by value.
    VARIANT detach() noexcept
    {
        VARIANT raw = v;
        VariantInit(&v);
        return raw;
    }
    VARTYPE type() const noexcept { return v.vt; }

private:
    VARIANT v;
};
