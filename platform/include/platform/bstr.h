// An owned automation string. [in] BSTRs are borrowed; [out] BSTRs are made with release().
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "common/utf.h"
#include "win32/oleauto.h"

class bstr_t {
public:
    bstr_t() noexcept = default;
    explicit bstr_t(std::u16string_view text);
    bstr_t(const bstr_t& other) : bstr_t(other.view()) { }
    bstr_t(bstr_t&& other) noexcept : s(std::exchange(other.s, nullptr)) { }
    ~bstr_t() { SysFreeString(s); }
    bstr_t& operator=(bstr_t other) noexcept
    {
        std::swap(s, other.s);
        return *this;
    }

    // Takes ownership of an allocated BSTR.
    static bstr_t adopt(BSTR raw) noexcept
    {
        bstr_t result;
        result.s = raw;
        return result;
    }

    BSTR get() const noexcept { return s; }
    // Frees what is held and gives the place for an [out] string.
    BSTR* put() noexcept
    {
        SysFreeString(std::exchange(s, nullptr));
        return &s;
    }
    BSTR release() noexcept { return std::exchange(s, nullptr); }

    // An absent string and an empty one read alike.
    std::u16string_view view() const noexcept { return view_of(s); }
    std::u16string str() const { return std::u16string(view()); }
    std::string utf8() const { return to_utf8(view()); }
    bool empty() const noexcept { return SysStringLen(s) == 0; }

    static std::u16string_view view_of(BSTR raw) noexcept { return { raw ? raw : u"", SysStringLen(raw) }; }

private:
    BSTR s { nullptr };
};

// Allocates an [out] string; throws std::bad_alloc when memory runs out.
bstr_t make_bstr(std::u16string_view text);
inline bstr_t make_bstr(std::string_view utf8_text) { return make_bstr(std::u16string_view(to_utf16(utf8_text))); }

inline bstr_t::bstr_t(std::u16string_view text) : bstr_t(make_bstr(text)) { }

inline bstr_t make_bstr(std::u16string_view text)
{
    BSTR raw = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!raw)
        throw std::bad_alloc();
    return bstr_t::adopt(raw);
}
