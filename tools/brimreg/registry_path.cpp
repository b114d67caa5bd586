// A key named on the command line.
#include "registry_path.h"

#include <strings.h>

#include "arguments.h"

namespace {

// Each known root is accepted by either of its names in any case; long_name is the one full_name
// prints.
struct root_name_t {
    const char* short_name;
    const char* long_name;
    HKEY key;
};

const root_name_t roots[] = {
    { "HKLM", "HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE },
    { "HKCU", "HKEY_CURRENT_USER", HKEY_CURRENT_USER },
    { "HKCR", "HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT },
};

// Strips backslashes from both ends only, so "\Software\X\" becomes "Software\X"; text made only
// of backslashes gives the empty string.
std::string trimmed_separators(std::string path)
{
    auto const first = path.find_first_not_of('\\');
    if (first == std::string::npos)
        return {};
    return path.substr(first, path.find_last_not_of('\\') - first + 1);
}

} // namespace

// The root is the text before the first backslash, or all of the text when there is none, which
// leaves sub_key empty: "hkcu\Software\" gives HKEY_CURRENT_USER with "Software".
registry_path_t registry_path_t::parse(const std::string& text)
{
    auto const separator = text.find('\\');
    auto const root_text = text.substr(0, separator);
    for (auto const& root : roots)
        if (strcasecmp(root_text.c_str(), root.short_name) == 0 || strcasecmp(root_text.c_str(), root.long_name) == 0)
            return { root.key, root.long_name,
                separator == std::string::npos ? std::string() : trimmed_separators(text.substr(separator + 1)) };
    throw usage_error("key '" + text + "' does not begin with HKLM, HKCU or HKCR");
}

std::string registry_path_t::full_name() const
{
    return sub_key.empty() ? root_name : root_name + "\\" + sub_key;
}

// At a root the child name stands alone, without a leading separator.
registry_path_t registry_path_t::child(const std::string& name) const
{
    return { root, root_name, sub_key.empty() ? name : sub_key + "\\" + name };
}
