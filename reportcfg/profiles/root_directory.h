// The product's root directory, named by the registry, and the schema of the profiles file in it.
#pragma once

#include <string>

namespace reportcfg {

// The value "RootDirectory" under HKEY_LOCAL_MACHINE\Software\Brimvale Analyzer, as stored (an
// expandable string is not expanded). Read anew at every call. Throws std::runtime_error when
// the key cannot be opened with full access, the value is missing, or it is not a string: the
// text of the win32 error ("win32 error 2", a line break, the system's words), then a line that
// names the value, since the system's words ("The system cannot find the file specified.") do
// not say what was looked for.
std::string root_directory();

// The root directory joined with "Profiles.xsd".
std::string profiles_schema_path();

} // namespace reportcfg
