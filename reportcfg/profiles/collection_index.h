// How the component's collections read the index of their item operation: text is a name (a
// string that holds digits included), anything else a zero-based position.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/oleauto.h"

namespace reportcfg {

// The text of a string index, also one passed by reference; none for any other kind.
std::optional<std::u16string_view> index_name(const VARIANT& index);

// Any other index converted to a 32-bit integer: the conversion's own error code when it
// cannot be, E_FAIL "vector" when, taken as unsigned, it is not below `count`.
std::size_t index_position(const VARIANT& index, std::size_t count);

// The name comparison of the collections: case-sensitive, an absent name counting as empty.
inline bool same_name_exactly(std::u16string_view a, std::u16string_view b) noexcept
{
    return a == b;
}

} // namespace reportcfg
