// The Windows-named C API of windows, device contexts and message boxes.
// It lives in win32/, below the C++ toolkit; this name is kept for existing includes.
#pragma once

#include "win32/window.h"
