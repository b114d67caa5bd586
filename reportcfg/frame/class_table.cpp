/*
 * Lists every creatable class, with its name, identifier and creation function, in the order the
 * library registers and searches them.
 */
#include "frame/class_table.h"

#include "reportcfg/classes.h"

namespace reportcfg {

std::span<const component_class> class_table()
{
    // Built once on the first call; because the storage is static, the returned span stays valid
    // after the call ends.
    static const component_class table[] = {
        { "URLLocation", &CLSID_URLLocation, create_url_location },
        { "SMTPLocation", &CLSID_SMTPLocation, create_smtp_location },
        { "TimeRange", &CLSID_TimeRange, create_time_range },
        { "FormatOptions", &CLSID_FormatOptions, create_format_options },
        { "HtmlFormatOptions", &CLSID_HtmlFormatOptions, create_html_format_options },
        { "ExportOptions", &CLSID_ExportOptions, create_export_options },
        { "Profiles", &CLSID_Profiles, create_profiles },
    };
    return table;
}

} // namespace reportcfg
