// The Windows-named C API of type libraries and type information.
// It lives in win32/, below the C++ toolkit; this name is kept for existing includes.
#pragma once

#include "win32/typeinfo.h"
