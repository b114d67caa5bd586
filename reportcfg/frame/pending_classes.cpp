// Classes listed in the table whose implementation is not built yet: creating one fails with
// E_NOTIMPL and a description that says so.
#include "frame/class_table.h"
#include "platform/com_error.h"

namespace reportcfg {

namespace {

[[noreturn]] IUnknown* not_built(const char* name)
{
    throw com_error(E_NOTIMPL, std::string(name) + " is not available in this build");
}

} // namespace

IUnknown* create_url_location() { not_built("URLLocation"); }
IUnknown* create_smtp_location() { not_built("SMTPLocation"); }
IUnknown* create_format_options() { not_built("FormatOptions"); }
IUnknown* create_html_format_options() { not_built("HtmlFormatOptions"); }
IUnknown* create_export_options() { not_built("ExportOptions"); }
IUnknown* create_profiles() { not_built("Profiles"); }

} // namespace reportcfg
