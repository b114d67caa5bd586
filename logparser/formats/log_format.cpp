/*
 * Maps formats to names by position in one table.
 */
#include "formats/log_format.h"

namespace logparser {

namespace {

constexpr std::string_view format_names[] = { "auto", "common", "combined", "w3c" };

} // namespace

std::string_view format_name(log_format format) noexcept
{
    // The table's order must follow the enumerators of log_format.
    return format_names[static_cast<int>(format)];
}

std::optional<log_format> find_format(std::string_view name) noexcept
{
    for (std::size_t i = 0; i < std::size(format_names); ++i)
        if (name == format_names[i])
            return static_cast<log_format>(i);
    return std::nullopt;
}

} // namespace logparser
