/*
 * Implements the ExportOptions object. Its title is a string held by value, while the format
 * options and the URL location are interface pointers shared with whoever set them. load and save
 * map the object onto an XML element through IPersistXML, with the title as an attribute and the
 * two nested objects as child elements. The format child's element name comes from the format
 * options' own tag, so save and load must agree on "FormatOptions" and "HtmlFormatOptions".
 */
#include "options/export_options.h"

#include "frame/class_table.h"
#include "persist/xml_value.h"
#include "platform/bstr.h"

namespace reportcfg {

HRESULT export_options_t::get_title(BSTR* result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    // The result is cleared before the guard, so a failure inside make_bstr leaves the caller's
    // pointer null.
    return guarded("ExportOptions.get_title", IExportOptions::iid, [&] { *result = make_bstr(title).release(); });
}

HRESULT export_options_t::put_title(BSTR value) noexcept
{
    // title is a std::u16string and so keeps its own copy of the text; the caller may free its
    // BSTR afterwards.
    return guarded("ExportOptions.put_title", IExportOptions::iid, [&] { title = bstr_t::view_of(value); });
}

HRESULT export_options_t::put_format_options(IFormatOptions* options) noexcept
{
    // No null check: a null pointer is stored, and a later save then fails with E_POINTER.
    format_options = com_ptr<IFormatOptions>(options);
    return S_OK;
}

HRESULT export_options_t::get_format_options(IFormatOptions** result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = com_ptr<IFormatOptions>(format_options).detach();
    return S_OK;
}

HRESULT export_options_t::put_urllocation(IProtectedURL* location) noexcept
{
    urllocation = com_ptr<IProtectedURL>(location);
    return S_OK;
}

HRESULT export_options_t::get_urllocation(IProtectedURL** result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = com_ptr<IProtectedURL>(urllocation).detach();
    return S_OK;
}

HRESULT export_options_t::GetClassID(CLSID* id) noexcept
{
    if (!id)
        return E_POINTER;
    *id = clsid;
    return S_OK;
}

HRESULT export_options_t::GetTagName(BSTR* name) noexcept
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    return guarded(
        "ExportOptions.GetTagName", IPersistXML::iid, [&] { *name = make_bstr(u"ExportOptions").release(); });
}

HRESULT export_options_t::load(xml::element_t* element) noexcept
{
    return guarded("ExportOptions.load", IPersistXML::iid, [&] {
        if (!element)
            throw com_error(E_POINTER);
        if (debug_output_enabled())
            trace() << "loading ExportOptions:\n" << trace_text(*element) << "\n" << std::flush;
        // A nil element returns before anything is read, so the title and both children keep the
        // values they had before the load.
        if (is_nil(element))
            return;
        // The title is replaced first; if a child fails to load afterwards, the new title stays
        // while the old children remain, since each member is assigned only after load_child
        // returns.
        title = read_text_attribute(*element, u"Title");
        // The element name tells plain format options from HTML ones; an HTML child wins.
        if (element->select_single_node(u"HtmlFormatOptions"))
            format_options = load_child<IFormatOptions>(*element, u"HtmlFormatOptions", CLSID_HtmlFormatOptions);
        else
            format_options = load_child<IFormatOptions>(*element, u"FormatOptions", CLSID_FormatOptions);
        // Whatever class of location was saved, it comes back as a plain URL location.
        urllocation = load_child<IProtectedURL>(*element, u"URLLocation", CLSID_URLLocation);
    });
}

HRESULT export_options_t::save(xml::element_t* element) noexcept
{
    return guarded("ExportOptions.save", IPersistXML::iid, [&] {
        if (!element)
            throw com_error(E_POINTER);
        write_text_attribute(*element, u"Title", title);
        // Checked after the title is written, so a refused save still leaves the Title attribute
        // on the element.
        if (!format_options)
            throw com_error(E_POINTER);
        auto persist = format_options.query<IPersistXML>();
        if (!persist)
            throw com_error(E_NOINTERFACE);
        bstr_t tag;
        // The tag picks the child element's name: HTML options answer "HtmlFormatOptions", which
        // load looks for first and reads back with CLSID_HtmlFormatOptions, while plain ones
        // answer "FormatOptions".
        check(persist->GetTagName(tag.put()));
        save_child(*element, tag.view(), format_options.get());
        save_child(*element, u"URLLocation", urllocation.get());
    });
}

IUnknown* create_export_options()
{
    // The cast picks the IExportOptions base as the returned IUnknown; the class reaches IUnknown
    // through several interfaces, so a direct conversion would be ambiguous.
    return static_cast<IExportOptions*>(new export_options_t());
}

} // namespace reportcfg
