// Windows scalar types, GUID and result codes; they live in the bottom layer, common/.
#pragma once

#include "common/wintypes.h"
