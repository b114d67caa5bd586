/*
 * A COM object that holds one import_settings value and exposes it through IImportOptions,
 * IPersistXML and ISupportErrorInfo. create_import_options hands out a new instance as IUnknown.
 * The owner calls load to fill the settings from an element through read_import_settings, and save
 * to write them back through write_import_settings. Both run their work inside guarded, under the
 * IPersistXML interface id, and return its HRESULT.
 */
#include "options/import_options.h"

#include "frame/class_table.h"
#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/interface_table.h"
#include "reportcfg/classes.h"

namespace logparser {

IUnknown* create_import_options()
{
    // The cast picks the IImportOptions base, so the IUnknown returned is the same pointer that
    // QueryInterface hands out for IUnknown.
    return static_cast<IImportOptions*>(new import_options_t);
}

HRESULT import_options_t::QueryInterface(REFIID iid, void** out) noexcept
{
    // IUnknown and IDispatch both resolve through the IImportOptions base, and IPersist resolves
    // through IPersistXML, so each of them is reached by a single path.
    return query_table<entry<IUnknown, IImportOptions>, entry<IDispatch, IImportOptions>, entry<IImportOptions>,
        entry<IPersist, IPersistXML>, entry<IPersistXML>, entry<ISupportErrorInfo>>(this, iid, out);
}

HRESULT import_options_t::GetTypeInfoCount(UINT* count) noexcept
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT import_options_t::GetTypeInfo(UINT, LCID, ITypeInfo** info) noexcept
{
    if (!info)
        return E_POINTER;
    *info = nullptr;
    return E_NOTIMPL;
}

HRESULT import_options_t::GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) noexcept
{
    if (!ids)
        return E_POINTER;
    // Every requested slot is set to DISPID_UNKNOWN before the failure, so the caller's array
    // holds no stale ids.
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
}

HRESULT import_options_t::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) noexcept
{
    return DISP_E_MEMBERNOTFOUND;
}

HRESULT import_options_t::GetClassID(CLSID* clsid) noexcept
{
    if (!clsid)
        return E_POINTER;
    *clsid = CLSID_ImportOptions;
    return S_OK;
}

HRESULT import_options_t::GetTagName(BSTR* name) noexcept
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    // *name is cleared first, so the caller sees null when guarded fails; release hands ownership
    // of the new BSTR to the caller.
    return guarded("ImportOptions.GetTagName", IPersistXML::iid,
        [&] { *name = make_bstr(std::u16string_view(u"ImportOptions")).release(); });
}

HRESULT import_options_t::load(xml::element_t* element) noexcept
{
    if (!element)
        return E_POINTER;
    // The new value is built in full by read_import_settings and only then assigned, so a throw
    // leaves the previous settings in place.
    return guarded("ImportOptions.load", IPersistXML::iid, [&] { settings = read_import_settings(*element); });
}

HRESULT import_options_t::save(xml::element_t* element) noexcept
{
    if (!element)
        return E_POINTER;
    return guarded("ImportOptions.save", IPersistXML::iid, [&] { write_import_settings(*element, settings); });
}

HRESULT import_options_t::InterfaceSupportsErrorInfo(REFIID iid) noexcept
{
    // Only IPersistXML and IImportOptions claim error information; every other id answers S_FALSE.
    return iid == IPersistXML::iid || iid == IImportOptions::iid ? S_OK : S_FALSE;
}

} // namespace logparser
