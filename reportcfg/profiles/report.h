// One report of a profile: a folder, a label held in memory only, and a date.
#pragma once

#include <filesystem>
#include <string>

#include "frame/component_object.h"
#include "reportcfg/iprofiles.h"

namespace reportcfg {

class reports_t;

// Counted through its reports object, hence through the profile and its collection.
class report_t final : public component_object<report_t, IReport, ISupportErrorInfo> {
public:
    report_t(reports_t& owner, std::filesystem::path folder);
    ~report_t() override;

    ULONG add_ref_impl() noexcept;
    ULONG release_impl() noexcept;
    const std::u16string& label() const noexcept { return name; }

    HRESULT get_name(BSTR* result) noexcept override;
    HRESULT put_name(BSTR value) noexcept override;
    HRESULT get_profile(IProfile** result) noexcept override;
    HRESULT get_folder(BSTR* result) noexcept override;
    HRESULT get_date(DATE* result) noexcept override;

private:
    reports_t* owner { nullptr };
    std::u16string name;
    std::filesystem::path folder;
    DATE date { 0.0 }; // the zero date; nothing sets it
};

} // namespace reportcfg
