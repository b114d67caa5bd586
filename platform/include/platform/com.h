// The Windows-named C API of the object runtime.
// It lives in win32/, below the C++ toolkit; this name is kept for existing includes.
#pragma once

#include "win32/com.h"
