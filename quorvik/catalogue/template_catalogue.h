// The report template catalogue: the profiles file report_templates.xml in the program's root
// directory, read through the configuration component's Profiles collection. Construction
// creates the file when it is missing and adds the default template "Complete" when the
// catalogue holds no profile.
#pragma once

#include <filesystem>

#include "platform/com_ptr.h"
#include "reportcfg/iprofiles.h"

class template_catalogue_t {
public:
    // Reads the root directory from the registry, loads (or creates) the catalogue and fills an
    // empty one. Raises the Windows error of the registry (1804 for a value of another type), a
    // COM error when the component cannot be created or the file not loaded or saved, and
    // "complete.xml not present." when the default template's type cannot be read.
    template_catalogue_t();

    // The catalogue's collection; the profile-file run later loads a profile file into it.
    com_ptr<IProfiles> profiles;
    std::filesystem::path root_directory;
};
