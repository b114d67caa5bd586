// The front end of the program with a display: the progress dialog, the Save As dialog for the
// report file, the view prompt and the New Report dialog. In an unattended run of the windowed
// program (a display that turned out to be offscreen) each of them keeps its unattended manners.
#pragma once

#include <memory>

#include "run/front_end.h"

std::unique_ptr<front_end_base> make_windowed_front_end();
