// The reports of a profile: one report per subdirectory of the folder its report path names,
// found when the object is made, plus those a client adds. remove deletes a report's folder.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frame/component_object.h"
#include "profiles/report.h"
#include "reportcfg/iprofiles.h"

namespace reportcfg {

class profile_t;

// Counted through its profile, like the profile through its collection; the profile's own hold
// does not count. The list only grows: remove changes the disk, not the list.
class reports_t final : public component_object<reports_t, IReports, ISupportErrorInfo> {
public:
    // Scans `report_path` when it names a directory, writing "scanning path " to standard output.
    static std::unique_ptr<reports_t> create(profile_t& profile, std::u16string_view report_path);
    ~reports_t() override;

    ULONG add_ref_impl() noexcept;
    ULONG release_impl() noexcept;
    profile_t& owner() const noexcept { return *profile; }

    HRESULT get_profile(IProfile** result) noexcept override;
    HRESULT item(VARIANT index, IReport** result) noexcept override;
    HRESULT get_count(LONG* result) noexcept override;
    HRESULT add(BSTR name, IReport** result) noexcept override;
    HRESULT remove(BSTR name) noexcept override;
    HRESULT get_new_enum(IEnumVARIANT** result) noexcept override;

private:
    reports_t(profile_t& profile, std::filesystem::path folder);

    void scan();
    report_t* find(std::u16string_view label) const noexcept;

    profile_t* profile { nullptr };
    std::vector<std::unique_ptr<report_t>> list;
    std::filesystem::path folder;
};

} // namespace reportcfg
