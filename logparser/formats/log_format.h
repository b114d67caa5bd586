// The log formats the parser reads, and their names in import options and the registry.
#pragma once

#include <optional>
#include <string_view>

namespace logparser {

enum class log_format { auto_detect, common, combined, w3c };

// "auto", "common", "combined", "w3c".
std::string_view format_name(log_format format) noexcept;
// The format of that name; nothing for another name.
std::optional<log_format> find_format(std::string_view name) noexcept;

} // namespace logparser
