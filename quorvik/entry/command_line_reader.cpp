/*
 * Returns one token per call. When an option carries "=", the value part is held back and returned
 * on the next call before the next argument is read.
 */
#include "entry/command_line_reader.h"

#include <string_view>

command_line_reader_t::token_kind command_line_reader_t::next(std::string& token)
{
    if (has_pending_value) {
        has_pending_value = false;
        token = std::move(pending_value);
        return value;
    }
    if (index >= arguments.size()) {
        token.clear();
        return end;
    }
    std::string_view argument = arguments[index++];
    if (!argument.starts_with('-')) {
        token = argument;
        return plain;
    }
    const auto name_start = argument.find_first_not_of('-');
    // For example, "--out=a=b" gives the option "out" and then the value "a=b", split at the first
    // "="; an argument of dashes only, such as "--", gives an empty option name.
    argument.remove_prefix(name_start == std::string_view::npos ? argument.size() : name_start);
    if (auto equals = argument.find('='); equals != std::string_view::npos) {
        pending_value = argument.substr(equals + 1);
        has_pending_value = true;
        argument = argument.substr(0, equals);
    }
    token = argument;
    return option;
}
