// Which class a name given to brimdisp means: a class identifier in braces, a ProgID the registry
// store knows (HKEY_CLASSES_ROOT\<name>\CLSID), or the name of a class in a registered type
// library (such as "Profiles" in QuorvikLib), compared without regard to letter case.
#pragma once

#include <string>

#include "platform/com_ptr.h"

// The class's identifier; throws com_error saying which of the three ways found nothing.
CLSID find_class(const std::string& name);

// A new object of the named class, through the object runtime. A class that is not registered
// says so and how to register it.
com_ptr<IDispatch> create_object(const std::string& name);
