// A key named on the command line: a root (short or long name) and the path below it.
#pragma once

#include <string>

#include "platform/registry.h"

struct registry_path_t {
    HKEY root { nullptr };
    std::string root_name; // the long name, for output
    std::string sub_key; // "\" between names, without leading or trailing separators

    // Throws usage_error for a key that does not begin with a known root.
    static registry_path_t parse(const std::string& text);

    // The full name, "HKEY_LOCAL_MACHINE\Software\...".
    std::string full_name() const;
    registry_path_t child(const std::string& name) const;
};
