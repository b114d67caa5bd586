// A report profile made through the configuration component, as the New Report dialog makes
// one: export options with format options of the given kind and a URL location.
#pragma once

#include <string>

#include "platform/com_ptr.h"
#include "reportcfg/iprofiles.h"

struct report_profile_settings {
    std::u16string name { u"Weekly" };
    std::u16string report; // the data file
    std::u16string template_folder;
    LONG format { 2 }; // 1 text, 2 HTML
    bool html_options { true }; // HtmlFormatOptions, else plain FormatOptions
    bool tabbed { false };
    std::u16string url;
};

// Needs a registry store with libreportcfg.so registered. The profile keeps its collection.
com_ptr<IProfile> make_report_profile(const report_profile_settings& settings);

// The profile's report path and template.
std::u16string report_of(IProfile* profile);
std::u16string template_of(IProfile* profile);
