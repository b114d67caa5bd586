/*
 * Hands the fakes' stored values out the way COM [out] parameters expect, strings as newly
 * allocated BSTRs and interfaces through com_ptr's detach, and stores what the setters receive.
 */
#include "support/fake_profile.h"

// Copies by length, so embedded NULs are kept and an empty value still yields an allocated empty
// BSTR.
HRESULT give_string(const std::u16string& value, BSTR* out)
{
    if (!out)
        return E_POINTER;
    *out = SysAllocStringLen(value.data(), static_cast<UINT>(value.size()));
    return S_OK;
}

namespace {

template <class I> HRESULT give_interface(I* value, I** out)
{
    if (!out)
        return E_POINTER;
    *out = com_ptr<I>(value).detach(); // an [out] interface goes out counted
    return S_OK;
}

} // namespace

HRESULT fake_url_location::put_url(BSTR value) noexcept
{
    url = bstr_t::view_of(value);
    // Lets a test check how often the code wrote the URL, not only its last value.
    ++url_writes;
    return S_OK;
}

HRESULT fake_export_options::get_urllocation(IProtectedURL** out) noexcept
{
    return give_interface(location, out);
}

HRESULT fake_profile::put_report(BSTR value) noexcept
{
    report = bstr_t::view_of(value);
    return S_OK;
}

HRESULT fake_profile::get_export_options(IExportOptions** out) noexcept
{
    return give_interface(options, out);
}
