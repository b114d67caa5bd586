// One report profile: its texts, its time range, import and export options, and the reports
// found under its report path. It belongs to one profiles collection for its whole life.
#pragma once

#include <memory>
#include <string>

#include "frame/component_object.h"
#include "platform/com_ptr.h"
#include "reportcfg/ipersistxml.h"
#include "reportcfg/iprofiles.h"

namespace reportcfg {

class Profiles;
class reports_t;

// A profile has no count of its own that decides its life: every reference taken on it is
// also taken on its collection, whose own hold on the profile does not count. The profile's
// local count only tells the collection whether a client still holds a profile that was taken
// out of the list, so that it is destroyed as soon as nobody does, and never before.
class profile_t final : public component_object<profile_t, IProfile, IPersistXML, ISupportErrorInfo> {
public:
    // A profile of `owner` with that name and everything else empty.
    profile_t(Profiles& owner, std::u16string name);
    ~profile_t() override;

    ULONG add_ref_impl() noexcept;
    ULONG release_impl() noexcept;
    // Whether a client holds this profile (through it, its reports or their reports).
    bool is_referenced() const noexcept { return client_references > 0; }
    const std::u16string& profile_name() const noexcept { return name; }

    HRESULT get_profiles(IProfiles** result) noexcept override;
    HRESULT get_reports(IReports** result) noexcept override;
    HRESULT get_name(BSTR* result) noexcept override;
    HRESULT put_name(BSTR value) noexcept override;
    HRESULT get_description(BSTR* result) noexcept override;
    HRESULT put_description(BSTR value) noexcept override;
    HRESULT put_work_dir(BSTR value) noexcept override;
    HRESULT get_work_dir(BSTR* result) noexcept override;
    HRESULT put_template_(BSTR value) noexcept override;
    HRESULT get_template_(BSTR* result) noexcept override;
    HRESULT put_report(BSTR value) noexcept override;
    HRESULT get_report(BSTR* result) noexcept override;
    HRESULT put_type(BSTR value) noexcept override;
    HRESULT get_type(BSTR* result) noexcept override;
    HRESULT put_time_range(ITimeRange* value) noexcept override;
    HRESULT get_time_range(ITimeRange** result) noexcept override;
    HRESULT put_import_options(IImportOptions* value) noexcept override;
    HRESULT get_import_options(IImportOptions** result) noexcept override;
    HRESULT put_export_options(IExportOptions* value) noexcept override;
    HRESULT get_export_options(IExportOptions** result) noexcept override;

    HRESULT GetClassID(CLSID* id) noexcept override;
    HRESULT GetTagName(BSTR* name) noexcept override;
    HRESULT load(xml::element_t* element) noexcept override;
    HRESULT save(xml::element_t* element) noexcept override;

private:
    Profiles* owner { nullptr };
    std::u16string name;
    std::u16string description;
    std::u16string work_dir;
    std::u16string template_name;
    std::u16string report;
    std::u16string type;
    com_ptr<ITimeRange> time_range;
    com_ptr<IImportOptions> import_options;
    com_ptr<IExportOptions> export_options;
    std::unique_ptr<reports_t> reports;
    ULONG client_references { 0 }; // references taken through this profile, its reports and theirs
};

} // namespace reportcfg
