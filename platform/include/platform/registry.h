// The Windows-named C API of the registry calls.
// It lives in win32/, below the C++ toolkit; this name is kept for existing includes.
#pragma once

#include "win32/registry.h"
