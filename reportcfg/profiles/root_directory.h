// The product's root directory, named by the registry, and the schema of the profiles file in it.
#pragma once

#include <string>

namespace reportcfg {

// The value "RootDirectory" under HKEY_LOCAL_MACHINE\Software\Brimvale Analyzer, as stored (an
// expandable string is not expanded). Read anew at every call. Throws win32_error when the key
// cannot be opened with full access, the value is missing, or it is not a string (1804).
std::string root_directory();

// The root directory joined with "Profiles.xsd".
std::string profiles_schema_path();

} // namespace reportcfg
