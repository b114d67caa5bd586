// The HtmlFormatOptions class: format options that are always HTML, with the switch for tabbed
// pages and a second switch that nothing reads and that is not persisted.
#pragma once

#include "frame/component_object.h"
#include "reportcfg/iformatoptions.h"
#include "reportcfg/ipersistxml.h"

namespace reportcfg {

// The format is fixed at ffHtml: put_format refuses every other value and stores nothing.
class html_format_options_t final : public component_object<html_format_options_t, IHtmlFormatOptions, IPersistXML,
                                        IProvideClassInfo, ISupportErrorInfo> {
public:
    static constexpr const CLSID& clsid = CLSID_HtmlFormatOptions;

    HRESULT put_format(LONG format) noexcept override;
    HRESULT get_format(LONG* format) noexcept override;
    HRESULT put_tabbed(VARIANT_BOOL tabbed) noexcept override;
    HRESULT get_tabbed(VARIANT_BOOL* tabbed) noexcept override;
    HRESULT put_second_flag(VARIANT_BOOL flag) noexcept override;
    HRESULT get_second_flag(VARIANT_BOOL* flag) noexcept override;

    HRESULT GetClassID(CLSID* id) noexcept override;
    HRESULT GetTagName(BSTR* name) noexcept override;
    HRESULT load(xml::element_t* element) noexcept override;
    HRESULT save(xml::element_t* element) noexcept override;

    // Answers the base interface with the same object.
    void* find_interface(REFIID iid) noexcept;

private:
    bool tabbed { false };
    bool second_flag { false };
};

} // namespace reportcfg
