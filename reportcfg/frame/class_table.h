// The creatable classes, in the order the library registers them and searches them.
#pragma once

#include <span>

#include "platform/com.h"

namespace reportcfg {

struct class_entry {
    const char* name;      // the class name written as the class key's default value
    const CLSID* clsid;
    // Makes a new object with no references yet; throws on failure.
    IUnknown* (*create)();
};

std::span<const class_entry> class_table();

// Creation functions, one per class, defined beside each class.
IUnknown* create_url_location();
IUnknown* create_smtp_location();
IUnknown* create_time_range();
IUnknown* create_format_options();
IUnknown* create_html_format_options();
IUnknown* create_export_options();
IUnknown* create_profiles();

} // namespace reportcfg
