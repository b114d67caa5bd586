// Where the user's own files of this system live: the registry store and the protection key.
#pragma once

#include <filesystem>

// $XDG_CONFIG_HOME/brimvale, else ~/.config/brimvale (home from $HOME, else the user database).
std::filesystem::path user_config_folder();
// The registry store: $BRIMVALE_REGISTRY when set and not empty, else registry.db in the user's
// configuration folder. Read anew at every call, so a process can switch stores.
std::filesystem::path registry_store_file();
// Whether $BRIMVALE_REGISTRY names the store. Such a store's folder must exist: a mistyped
// setting fails instead of making folders anywhere. The default store's folder is made.
bool registry_store_named_by_environment();
// How long a session waits for another process's lock on the store before failing with
// ERROR_BUSY: $BRIMVALE_REGISTRY_WAIT_MS when it is a number from 0 to 600000, else 30 s.
int registry_store_wait_ms();
