// IProfiles, IProfile, IReports, IReport: report profiles, their collection and file, and the
// reports already generated under a profile.
#pragma once

#include "platform/com.h"
#include "platform/oleauto.h"
#include "reportcfg/iexportoptions.h"
#include "reportcfg/itimerange.h"

// Forward declarations let IProfiles and IProfile name each other, and the report interfaces,
// before their definitions below; the pairs point at each other through get_profiles, get_reports
// and get_profile.
struct IProfile;
struct IReports;
struct IReport;

// The import options belong to the log parser's class; the profile keeps, hands out and
// persists them without looking inside.
struct IImportOptions : IDispatch {
    // The interface identifier a caller passes to QueryInterface to ask an object for these
    // options.
    static constexpr IID iid = make_guid("BAA5DBE9-BBA7-44AD-AADB-E7295FC60427");

protected:
    // Protected and non-virtual, like every destructor below: no caller can delete an object
    // through an interface pointer, so lifetime runs only through IUnknown's reference counting.
    ~IImportOptions() = default;
};

struct IProfiles : IDispatch {
    static constexpr IID iid = make_guid("E043D45D-4D23-4D6C-A46C-61EF23B7AC99");
    // By name (text) or zero-based position; "unknown profile" when no name matches.
    virtual HRESULT item(VARIANT index, IProfile** profile) noexcept = 0;
    virtual HRESULT get_count(LONG* count) noexcept = 0;
    // Hands out an IEnumVARIANT so automation callers can walk the profiles one VARIANT at a time.
    virtual HRESULT get_new_enum(IEnumVARIANT** enumerator) noexcept = 0;
    virtual HRESULT add(BSTR name, IProfile** profile) noexcept = 0;
    virtual HRESULT remove(BSTR name) noexcept = 0;

protected:
    ~IProfiles() = default;
};

// Setters come before getters for several properties: the slot order is the contract.
struct IProfile : IDispatch {
    static constexpr IID iid = make_guid("74DD3DBD-0910-44E8-8D3F-33D59EA5F6B2");
    // The way back from a profile to the collection that holds it, as get_profile leads from
    // reports and from each report back to their profile.
    virtual HRESULT get_profiles(IProfiles** profiles) noexcept = 0;
    virtual HRESULT get_reports(IReports** reports) noexcept = 0;
    virtual HRESULT get_name(BSTR* name) noexcept = 0;
    virtual HRESULT put_name(BSTR name) noexcept = 0;
    virtual HRESULT get_description(BSTR* description) noexcept = 0;
    virtual HRESULT put_description(BSTR description) noexcept = 0;
    virtual HRESULT put_work_dir(BSTR work_dir) noexcept = 0;
    virtual HRESULT get_work_dir(BSTR* work_dir) noexcept = 0;
    virtual HRESULT put_template_(BSTR template_name) noexcept = 0;
    virtual HRESULT get_template_(BSTR* template_name) noexcept = 0;
    virtual HRESULT put_report(BSTR report) noexcept = 0;
    virtual HRESULT get_report(BSTR* report) noexcept = 0;
    virtual HRESULT put_type(BSTR type) noexcept = 0;
    virtual HRESULT get_type(BSTR* type) noexcept = 0;
    virtual HRESULT put_time_range(ITimeRange* time_range) noexcept = 0;
    virtual HRESULT get_time_range(ITimeRange** time_range) noexcept = 0;
    // Import options come in through the interface alone; the profile needs nothing from them but
    // IDispatch and IUnknown.
    virtual HRESULT put_import_options(IImportOptions* options) noexcept = 0;
    virtual HRESULT get_import_options(IImportOptions** options) noexcept = 0;
    virtual HRESULT put_export_options(IExportOptions* options) noexcept = 0;
    virtual HRESULT get_export_options(IExportOptions** options) noexcept = 0;

protected:
    ~IProfile() = default;
};

struct IReports : IDispatch {
    static constexpr IID iid = make_guid("9F89C25C-5469-4077-A29D-50EC952943D4");
    virtual HRESULT get_profile(IProfile** profile) noexcept = 0;
    virtual HRESULT item(VARIANT index, IReport** report) noexcept = 0;
    virtual HRESULT get_count(LONG* count) noexcept = 0;
    virtual HRESULT add(BSTR name, IReport** report) noexcept = 0;
    virtual HRESULT remove(BSTR name) noexcept = 0;
    // Here get_new_enum sits after add and remove, unlike in IProfiles; declaration order fixes
    // the vtable slots, so neither interface may be reordered to match the other.
    virtual HRESULT get_new_enum(IEnumVARIANT** enumerator) noexcept = 0;

protected:
    ~IReports() = default;
};

struct IReport : IDispatch {
    static constexpr IID iid = make_guid("911542DF-D3C8-4180-81CE-E1662A351F06");
    virtual HRESULT get_name(BSTR* name) noexcept = 0;
    virtual HRESULT put_name(BSTR name) noexcept = 0;
    virtual HRESULT get_profile(IProfile** profile) noexcept = 0;
    virtual HRESULT get_folder(BSTR* folder) noexcept = 0;
    // DATE is the OLE Automation date: whole days counted from 1899-12-30, with the time of day as
    // the fraction.
    virtual HRESULT get_date(DATE* date) noexcept = 0;

protected:
    ~IReport() = default;
};
