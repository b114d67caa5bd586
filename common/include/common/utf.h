// Conversions between the narrow text of the platform (UTF-8) and the wide text of every
// interface (UTF-16). Invalid sequences become U+FFFD rather than failing.
#pragma once

#include <string>
#include <string_view>

#include "common/export.h"

PLATFORM_API std::u16string to_utf16(std::string_view text);
PLATFORM_API std::string to_utf8(std::u16string_view text);

// The same for file names, which are bytes that need not be valid UTF-8: each byte that is no
// part of a valid sequence travels as a lone surrogate (U+DC80 to U+DCFF) and comes back as
// itself, so any file name survives an interface that takes wide text.
PLATFORM_API std::u16string file_name_to_utf16(std::string_view name);
PLATFORM_API std::string file_name_from_utf16(std::u16string_view name);
