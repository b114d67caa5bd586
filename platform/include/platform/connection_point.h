// The Windows-named C API of connection points.
// It lives in win32/, below the C++ toolkit; this name is kept for existing includes.
#pragma once

#include "win32/connection_point.h"
