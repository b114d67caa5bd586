// Conversions between the narrow text of the platform (UTF-8) and the wide text of every
// interface (UTF-16). Invalid sequences become U+FFFD rather than failing.
#pragma once

#include <string>
#include <string_view>

#include "common/export.h"

PLATFORM_API std::u16string to_utf16(std::string_view text);
PLATFORM_API std::string to_utf8(std::u16string_view text);
