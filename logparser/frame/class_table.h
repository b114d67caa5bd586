// The creatable classes of the library, the parser and its import options, in the order the
// library registers them and searches them.
#pragma once

#include <span>

#include "platform/component_server.h"

namespace logparser {

std::span<const component_class> class_table();

// Creation functions, defined beside each class.
IUnknown* create_parser();
IUnknown* create_import_options();

} // namespace logparser
