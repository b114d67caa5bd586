// The run of the program without a profile file, when it has a display: the New Report dialog.
#pragma once

#include "catalogue/template_catalogue.h"

// Shows the New Report dialog and makes the report of the profile it created, then saves the
// profile file again with what the run settled, as a profile-file run does. Cancel ends the run
// without a report and without an error; an unattended run says it has no display for it and
// ends the same way.
void run_new_report(template_catalogue_t& catalogue);
