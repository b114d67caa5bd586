// A profile with export options and a URL location, as small objects of the test's own, for
// code that only reads and writes these properties. Each keeps its values in plain members.
#pragma once

#include <string>

#include "platform/bstr.h"
#include "platform/com_ptr.h"
#include "reportcfg/iprofiles.h"

// Reference counting for a test object that lives on the test's stack or heap; the count only
// guards against a release too many.
template <class I> class fake_object : public I {
public:
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override
    {
        if (!out)
            return E_POINTER;
        if (iid == IUnknown::iid || iid == IDispatch::iid || iid == I::iid) {
            *out = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The count starts at 1 for the test that owns the object, and Release only decrements and
    // never deletes, so the object's lifetime stays with the test's scope.
    ULONG AddRef() noexcept override { return ++count; }
    ULONG Release() noexcept override { return --count; }
    // Every IDispatch method fails with E_NOTIMPL, so code using these fakes has to call the
    // properties through the interface, not by name through Invoke.
    HRESULT GetTypeInfoCount(UINT*) noexcept override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) noexcept override
    {
        return E_NOTIMPL;
    }

    ULONG count { 1 };
};

HRESULT give_string(const std::u16string& value, BSTR* out);

class fake_url_location final : public fake_object<IProtectedURL> {
public:
    // Only the URL can be read and written; the user name, password and clone calls all return
    // E_NOTIMPL.
    HRESULT get_url(BSTR* out) noexcept override { return give_string(url, out); }
    HRESULT put_url(BSTR value) noexcept override;
    HRESULT get_user_name(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT put_user_name(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT get_password(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT put_password(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT clone(IProtectedURL**) noexcept override { return E_NOTIMPL; }

    // Holds the last value given to put_url and is what get_url hands back.
    std::u16string url;
    // Number of put_url calls since construction; a test can preset url directly without raising
    // it.
    int url_writes { 0 };
};

class fake_export_options final : public fake_object<IExportOptions> {
public:
    // Only the URL location can be read; every other property, including setting the location,
    // returns E_NOTIMPL.
    HRESULT get_title(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT put_title(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT put_format_options(IFormatOptions*) noexcept override { return E_NOTIMPL; }
    HRESULT get_format_options(IFormatOptions**) noexcept override { return E_NOTIMPL; }
    HRESULT put_urllocation(IProtectedURL*) noexcept override { return E_NOTIMPL; }
    HRESULT get_urllocation(IProtectedURL** out) noexcept override;

    // get_urllocation hands out whatever this holds, so the test sets it and keeps that object
    // alive while the options are in use.
    IProtectedURL* location { nullptr }; // borrowed
};

class fake_profile final : public fake_object<IProfile> {
public:
    // Of all the properties, only name and report can be read, report can be written and the
    // export options can be read; the rest return E_NOTIMPL.
    HRESULT get_profiles(IProfiles**) noexcept override { return E_NOTIMPL; }
    HRESULT get_reports(IReports**) noexcept override { return E_NOTIMPL; }
    HRESULT get_name(BSTR* out) noexcept override { return give_string(name, out); }
    HRESULT put_name(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT get_description(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT put_description(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT put_work_dir(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT get_work_dir(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT put_template_(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT get_template_(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT put_report(BSTR value) noexcept override;
    HRESULT get_report(BSTR* out) noexcept override { return give_string(report, out); }
    HRESULT put_type(BSTR) noexcept override { return E_NOTIMPL; }
    HRESULT get_type(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT put_time_range(ITimeRange*) noexcept override { return E_NOTIMPL; }
    HRESULT get_time_range(ITimeRange**) noexcept override { return E_NOTIMPL; }
    HRESULT put_import_options(IImportOptions*) noexcept override { return E_NOTIMPL; }
    HRESULT get_import_options(IImportOptions**) noexcept override { return E_NOTIMPL; }
    HRESULT put_export_options(IExportOptions*) noexcept override { return E_NOTIMPL; }
    HRESULT get_export_options(IExportOptions** out) noexcept override;

    // Set directly by the test, since put_name returns E_NOTIMPL.
    std::u16string name;
    std::u16string report;
    // get_export_options hands out whatever this holds; the object it points to must outlive the
    // profile's use.
    IExportOptions* options { nullptr }; // borrowed
};
