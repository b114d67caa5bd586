// The ExportOptions class: a report's title, its format options and the location it is
// delivered to.
#pragma once

#include <string>

#include "frame/component_object.h"
#include "platform/com_ptr.h"
#include "reportcfg/iexportoptions.h"
#include "reportcfg/ipersistxml.h"

namespace reportcfg {

// The format options and the URL location are shared with whoever set them: a getter hands out
// the very object that was put, and a load replaces them with new objects. Either may be none;
// without format options the object cannot be saved.
class export_options_t final
    : public component_object<export_options_t, IExportOptions, IPersistXML, IProvideClassInfo, ISupportErrorInfo> {
public:
    static constexpr const CLSID& clsid = CLSID_ExportOptions;

    HRESULT get_title(BSTR* title) noexcept override;
    HRESULT put_title(BSTR title) noexcept override;
    HRESULT put_format_options(IFormatOptions* options) noexcept override;
    HRESULT get_format_options(IFormatOptions** options) noexcept override;
    HRESULT put_urllocation(IProtectedURL* location) noexcept override;
    HRESULT get_urllocation(IProtectedURL** location) noexcept override;

    HRESULT GetClassID(CLSID* id) noexcept override;
    HRESULT GetTagName(BSTR* name) noexcept override;
    HRESULT load(xml::element_t* element) noexcept override;
    HRESULT save(xml::element_t* element) noexcept override;

private:
    std::u16string title;
    com_ptr<IFormatOptions> format_options;
    com_ptr<IProtectedURL> urllocation;
};

} // namespace reportcfg
