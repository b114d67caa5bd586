// Where registered type libraries are found in the registry store.
#pragma once

#include <optional>
#include <string>

#include "common/wintypes.h"

namespace typelib {

// "1.0": the version key text, hexadecimal numbers as the registry keeps them.
std::string version_text(WORD major, WORD minor);
// The registered version key of the library with that major version and the highest minor
// version not below `minor`, or none.
std::optional<std::string> registered_version(const GUID& guid, WORD major, WORD minor);
// The description file registered for that version and locale, or none.
std::optional<std::string> registered_path(const GUID& guid, const std::string& version, LCID locale);

} // namespace typelib
