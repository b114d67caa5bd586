// The creatable classes, in the order the library registers them and searches them.
#pragma once

#include <span>

#include "platform/component_server.h"

namespace reportcfg {

std::span<const component_class> class_table();

// Creation functions, one per class, defined beside each class.
IUnknown* create_url_location();
IUnknown* create_smtp_location();
IUnknown* create_time_range();
IUnknown* create_format_options();
IUnknown* create_html_format_options();
IUnknown* create_export_options();
IUnknown* create_profiles();

} // namespace reportcfg
