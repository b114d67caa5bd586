// Which format a log file is in, from its first lines: a "#" directive makes it W3C; otherwise
// the NCSA combined format when most of the first lines fit it, else the common format.
#pragma once

#include <string_view>

#include "formats/log_format.h"

namespace logparser {

// `head` is the start of the file (a few kilobytes; a last partial line is ignored). Never
// answers auto_detect.
log_format detect_format(std::string_view head);

} // namespace logparser
