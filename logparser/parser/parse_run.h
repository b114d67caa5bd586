// One run of the parser over one profile: read the logs the profile names, count, draw the
// charts, write the report data. The run fires its events on the calling thread and throws
// com_error on failure (a cancel included); it then leaves no data file and no pictures.
#pragma once

#include "parser/events.h"
#include "reportcfg/iprofiles.h"

namespace logparser {

void run_parse(IProfile& profile, events_t& events);

} // namespace logparser
