/*
 * Implements FormatOptions, which keeps one LONG format and persists it as the "Format" attribute,
 * spelled as its name in format_names. load maps a name to its index and save maps the index back,
 * so only the seven indexed values survive a round trip, while put_format stores anything.
 */
#include "options/format_options.h"

#include <string>

#include "frame/class_table.h"
#include "persist/xml_value.h"
#include "platform/bstr.h"

namespace reportcfg {

HRESULT format_options_t::put_format(LONG value) noexcept
{
    // Stored without a range check: a value such as 9 is kept and read back by get_format, but
    // save then refuses it.
    format = value;
    return S_OK;
}

HRESULT format_options_t::get_format(LONG* result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = format;
    return S_OK;
}

HRESULT format_options_t::GetClassID(CLSID* id) noexcept
{
    if (!id)
        return E_POINTER;
    *id = clsid;
    return S_OK;
}

HRESULT format_options_t::GetTagName(BSTR* name) noexcept
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    return guarded(
        "FormatOptions.GetTagName", IPersistXML::iid, [&] { *name = make_bstr(u"FormatOptions").release(); });
}

HRESULT format_options_t::load(xml::element_t* element) noexcept
{
    return guarded("FormatOptions.load", IPersistXML::iid, [&] {
        if (!element)
            throw com_error(E_POINTER);
        auto name = read_text_attribute(*element, u"Format");
        // Linear search by exact, case-sensitive match: "ffRtf" gives 3, and "ffrtf" matches
        // nothing.
        for (std::size_t value = 0; value < format_names.size(); ++value)
            if (format_names[value] == name) {
                format = static_cast<LONG>(value);
                return;
            }
        // Reached only when no name matched; the previous format is kept.
        throw com_error(E_FAIL, "unknown format");
    });
}

HRESULT format_options_t::save(xml::element_t* element) noexcept
{
    return guarded("FormatOptions.save", IPersistXML::iid, [&] {
        if (!element)
            throw com_error(E_POINTER);
        // A format outside the table has no name that load would accept; writing it would make a
        // profiles file that can never be read back, so the save is refused instead.
        bool known = format >= 0 && static_cast<std::size_t>(format) < format_names.size();
        if (!known)
            throw com_error(E_FAIL,
                "cannot save format " + std::to_string(format) + ": only formats 0 (ffXml) to 6 (ffExcel) have a name");
        // For example, format 6 is written as "ffExcel".
        write_text_attribute(*element, u"Format", format_names[static_cast<std::size_t>(format)]);
    });
}

IUnknown* create_format_options()
{
    // The cast selects the IFormatOptions base as the IUnknown to return, avoiding an ambiguous
    // conversion.
    return static_cast<IFormatOptions*>(new format_options_t());
}

} // namespace reportcfg
