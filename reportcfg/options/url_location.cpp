/*
 * Creates a URLLocation object and hands it out through its IProtectedURL interface.
 */
#include "options/url_location.h"

#include "frame/class_table.h"

namespace reportcfg {

IUnknown* create_url_location()
{
    return static_cast<IProtectedURL*>(new url_location_t());
}

} // namespace reportcfg
