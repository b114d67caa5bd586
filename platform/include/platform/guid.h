// GUID texts: the standard braced upper-case form, the lower-case form, and parsing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/export.h"
#include "common/wintypes.h"

// "{CD543417-83A2-4DF0-A785-D39DECC31EA6}"
PLATFORM_API std::string guid_to_string(const GUID& guid);
// "{cd543417-83a2-4df0-a785-d39decc31ea6}"
PLATFORM_API std::string guid_to_lower_string(const GUID& guid);
// Accepts the braced form in either case, and the form without braces.
PLATFORM_API std::optional<GUID> parse_guid(std::string_view text);
