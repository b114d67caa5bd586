// IFormatOptions and IHtmlFormatOptions: the report's file format and the HTML switches.
#pragma once

#include "platform/com.h"
#include "platform/oleauto.h"

// Values passed as a LONG through put_format and get_format.
enum format_kind : LONG {
    ffXml = 0,
    ffText = 1,
    ffHtml = 2,
    ffRtf = 3,
    ffPdf = 4,
    ffDoc = 5,
    ffExcel = 6,
};

// Dual interface carrying only the format property; its value is one of the format_kind constants.
struct IFormatOptions : IDispatch {
    static constexpr IID iid = make_guid("BAA5DBE0-BBA7-44AD-AADB-E7295FC60427");
    virtual HRESULT put_format(LONG format) noexcept = 0;
    virtual HRESULT get_format(LONG* format) noexcept = 0;

protected:
    ~IFormatOptions() = default;
};

// Derives from IFormatOptions, so an HTML options object answers the format property as well.
struct IHtmlFormatOptions : IFormatOptions {
    static constexpr IID iid = make_guid("BAA5DBE1-BBA7-44AD-AADB-E7295FC60427");
    // VARIANT_BOOL uses VARIANT_TRUE (-1) and VARIANT_FALSE (0), not 1 and 0.
    virtual HRESULT put_tabbed(VARIANT_BOOL tabbed) noexcept = 0;
    virtual HRESULT get_tabbed(VARIANT_BOOL* tabbed) noexcept = 0;
    virtual HRESULT put_second_flag(VARIANT_BOOL flag) noexcept = 0;
    virtual HRESULT get_second_flag(VARIANT_BOOL* flag) noexcept = 0;

protected:
    // Protected for the same reason as the base: release, never delete.
    ~IHtmlFormatOptions() = default;
};
