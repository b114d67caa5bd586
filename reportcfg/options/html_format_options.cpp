/*
 * Implements HtmlFormatOptions: format options whose format is fixed at HTML, with a tabbed flag
 * and a second flag added. Only Format and Tabbed reach the XML. save writes the HTML name and the
 * tabbed flag, load reads back only the flag, and second_flag lives in memory alone.
 */
#include "options/html_format_options.h"

#include "frame/class_table.h"
#include "options/format_options.h"
#include "persist/xml_value.h"
#include "platform/bstr.h"

namespace reportcfg {

namespace {

VARIANT_BOOL variant_bool(bool value)
{
    // VARIANT_TRUE is -1, not 1, as automation callers expect.
    return value ? VARIANT_TRUE : VARIANT_FALSE;
}

} // namespace

HRESULT html_format_options_t::put_format(LONG value) noexcept
{
    return guarded("HtmlFormatOptions.put_format", IFormatOptions::iid, [&] {
        // A matching value changes nothing, since no format is stored; any other value fails with
        // "error format".
        if (value != ffHtml)
            throw com_error(E_FAIL, "error format");
    });
}

HRESULT html_format_options_t::get_format(LONG* result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = ffHtml;
    return S_OK;
}

HRESULT html_format_options_t::put_tabbed(VARIANT_BOOL value) noexcept
{
    // Any nonzero value counts as true: 1 is stored as true and read back as VARIANT_TRUE, which
    // is -1.
    tabbed = value != VARIANT_FALSE;
    return S_OK;
}

HRESULT html_format_options_t::get_tabbed(VARIANT_BOOL* result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = variant_bool(tabbed);
    return S_OK;
}

HRESULT html_format_options_t::put_second_flag(VARIANT_BOOL value) noexcept
{
    second_flag = value != VARIANT_FALSE;
    return S_OK;
}

HRESULT html_format_options_t::get_second_flag(VARIANT_BOOL* result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = variant_bool(second_flag);
    return S_OK;
}

HRESULT html_format_options_t::GetClassID(CLSID* id) noexcept
{
    if (!id)
        return E_POINTER;
    *id = clsid;
    return S_OK;
}

HRESULT html_format_options_t::GetTagName(BSTR* name) noexcept
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    return guarded(
        "HtmlFormatOptions.GetTagName", IPersistXML::iid, [&] { *name = make_bstr(u"HtmlFormatOptions").release(); });
}

HRESULT html_format_options_t::load(xml::element_t* element) noexcept
{
    return guarded("HtmlFormatOptions.load", IPersistXML::iid, [&] {
        if (!element)
            throw com_error(E_POINTER);
        if (debug_output_enabled())
            trace() << "loading HtmlFormatOptions" << trace_text(*element) << "\n" << std::flush;
        // "Format" is not read: these options are HTML whatever the element says.
        tabbed = read_bool_attribute(*element, u"Tabbed");
    });
}

HRESULT html_format_options_t::save(xml::element_t* element) noexcept
{
    return guarded("HtmlFormatOptions.save", IPersistXML::iid, [&] {
        if (!element)
            throw com_error(E_POINTER);
        // The name at index ffHtml in the shared table, the same string FormatOptions.load accepts
        // for that format.
        write_text_attribute(*element, u"Format", format_names[ffHtml]);
        write_bool_attribute(*element, u"Tabbed", tabbed);
    });
}

void* html_format_options_t::find_interface(REFIID iid) noexcept
{
    // Any other identifier yields null here.
    return iid == IFormatOptions::iid ? static_cast<IFormatOptions*>(this) : nullptr;
}

IUnknown* create_html_format_options()
{
    // The cast selects the IHtmlFormatOptions base as the IUnknown to return, avoiding an
    // ambiguous conversion.
    return static_cast<IHtmlFormatOptions*>(new html_format_options_t());
}

} // namespace reportcfg
