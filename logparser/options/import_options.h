// The import options class: which logs a profile's report reads, in which format, and how long
// its top lists are. The profile keeps it and has it persist itself as its "ImportOptions"
// element; the parser reads it through that same element.
#pragma once

#include "frame/com_object.h"
#include "options/import_settings.h"
#include "reportcfg/ipersistxml.h"
#include "reportcfg/iprofiles.h"

namespace logparser {

class import_options_t final : public com_object<IImportOptions, IPersistXML, ISupportErrorInfo> {
public:
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override;

    // IImportOptions has no operations of its own; its dispatch side answers no names.
    HRESULT GetTypeInfoCount(UINT* count) noexcept override;
    HRESULT GetTypeInfo(UINT index, LCID locale, ITypeInfo** info) noexcept override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept override;
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
        UINT* arg_error) noexcept override;

    HRESULT GetClassID(CLSID* clsid) noexcept override;
    HRESULT GetTagName(BSTR* name) noexcept override;
    // Replaces every setting with the element's, or changes nothing when the element is not valid.
    HRESULT load(xml::element_t* element) noexcept override;
    HRESULT save(xml::element_t* element) noexcept override;

    HRESULT InterfaceSupportsErrorInfo(REFIID iid) noexcept override;

private:
    import_settings settings;
};

} // namespace logparser
