// IExportOptions: the report's title, its format options and where it is delivered.
#pragma once

#include "reportcfg/iformatoptions.h"
#include "reportcfg/iprotectedurl.h"

// Dual interface of the export settings; its properties come in get/put pairs over a BSTR and
// interface pointers.
struct IExportOptions : IDispatch {
    static constexpr IID iid = make_guid("BAA5DBEA-BBA7-44AD-AADB-E7295FC60427");
    virtual HRESULT get_title(BSTR* title) noexcept = 0;
    virtual HRESULT put_title(BSTR title) noexcept = 0;
    virtual HRESULT put_format_options(IFormatOptions* options) noexcept = 0;
    virtual HRESULT get_format_options(IFormatOptions** options) noexcept = 0;
    // The delivery location is held as an IProtectedURL.
    virtual HRESULT put_urllocation(IProtectedURL* location) noexcept = 0;
    virtual HRESULT get_urllocation(IProtectedURL** location) noexcept = 0;

protected:
    // A protected, non-virtual destructor stops deletion through this interface; objects go away
    // only through Release.
    ~IExportOptions() = default;
};
