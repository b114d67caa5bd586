// Export macros of the platform API and the entry points; they live in the bottom layer, common/.
#pragma once

#include "common/export.h"
