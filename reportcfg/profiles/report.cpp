/*
 * Implements one report as an automation object whose reference count is forwarded to the owning
 * reports collection, so a held report keeps that collection alive. The name is read and written
 * through guarded, which is given the method name and the interface id. The folder, the owning
 * profile and the date can only be read.
 */
#include "profiles/report.h"

#include "common/utf.h"
#include "platform/bstr.h"
#include "profiles/profile.h"
#include "profiles/reports.h"

namespace reportcfg {

report_t::report_t(reports_t& owner, std::filesystem::path folder)
    : owner(&owner)
    , folder(std::move(folder))
{
}

report_t::~report_t() = default;

ULONG report_t::add_ref_impl() noexcept
{
    return static_cast<IReports*>(owner)->AddRef();
}

ULONG report_t::release_impl() noexcept
{
    return static_cast<IReports*>(owner)->Release();
}

HRESULT report_t::get_name(BSTR* result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    // The string leaves its owning wrapper only after it is fully built, so a throw inside leaves
    // *result at the null set just above.
    return guarded("get_name", IReport::iid, [&] { *result = make_bstr(name).release(); });
}

HRESULT report_t::put_name(BSTR value) noexcept
{
    return guarded("put_name", IReport::iid, [&] { name = bstr_t::view_of(value); });
}

HRESULT report_t::get_profile(IProfile** result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = com_ptr<IProfile>(&owner->owner()).detach();
    return S_OK;
}

HRESULT report_t::get_folder(BSTR* result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    return guarded("get_folder", IReport::iid, [&] { *result = make_bstr(folder.native()).release(); });
}

HRESULT report_t::get_date(DATE* result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = date;
    return S_OK;
}

} // namespace reportcfg
