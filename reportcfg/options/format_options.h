// The FormatOptions class: the file format a report is written in, one of seven.
#pragma once

#include <array>
#include <string_view>

#include "frame/component_object.h"
#include "reportcfg/iformatoptions.h"
#include "reportcfg/ipersistxml.h"

namespace reportcfg {

// The names the XML holds, indexed by format.
inline constexpr std::array<std::u16string_view, 7> format_names {
    u"ffXml",
    u"ffText",
    u"ffHtml",
    u"ffRtf",
    u"ffPdf",
    u"ffDoc",
    u"ffExcel",
};

// Any value is stored, in range or not; only the seven named ones survive a save and load.
class format_options_t final
    : public component_object<format_options_t, IFormatOptions, IPersistXML, IProvideClassInfo, ISupportErrorInfo> {
public:
    static constexpr const CLSID& clsid = CLSID_FormatOptions;

    HRESULT put_format(LONG format) noexcept override;
    HRESULT get_format(LONG* format) noexcept override;

    HRESULT GetClassID(CLSID* id) noexcept override;
    HRESULT GetTagName(BSTR* name) noexcept override;
    HRESULT load(xml::element_t* element) noexcept override;
    HRESULT save(xml::element_t* element) noexcept override;

private:
    LONG format { ffXml };
};

} // namespace reportcfg
