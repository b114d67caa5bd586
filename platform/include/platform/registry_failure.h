// What a failed registry call's code says about the store itself, in words a user can act on.
#pragma once

#include <string>

#include "common/export.h"
#include "common/wintypes.h"

// A sentence naming the registry store file (or its missing folder) and what is wrong with it,
// for the codes that concern the store as a whole: a missing folder, a corrupt file, a file that
// may not be written, a lock held beyond the wait, a failed read or write. Empty for the other
// codes (a missing key or value, a value of another type), which concern what was asked for.
PLATFORM_API std::string registry_store_failure(LONG code);
// The sentence naming the missing folder of the registry store, or empty when the folder exists:
// for a caller that learns only of a general failure (a component's registration) to say why.
PLATFORM_API std::string registry_store_missing_folder();
