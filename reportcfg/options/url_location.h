// The URLLocation class: a URL with the user name and password needed to reach it.
#pragma once

#include "options/url_location_base.h"

namespace reportcfg {

class url_location_t final : public url_location_base<url_location_t, IProtectedURL> {
public:
    static constexpr const CLSID& clsid = CLSID_URLLocation;
    static constexpr const char* class_name = "URLLocation";
};

} // namespace reportcfg
