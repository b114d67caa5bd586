// The Windows-named C API of automation (strings, variants, dates, error information).
// It lives in win32/, below the C++ toolkit; this name is kept for existing includes.
#pragma once

#include "win32/oleauto.h"
