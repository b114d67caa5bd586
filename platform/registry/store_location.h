// Where the user's own files of this system live: the registry store and the protection key.
#pragma once

#include <filesystem>

// $XDG_CONFIG_HOME/brimvale, else ~/.config/brimvale (home from $HOME, else the user database).
std::filesystem::path user_config_folder();
// The registry store: $BRIMVALE_REGISTRY when set and not empty, else registry.db in the user's
// configuration folder. Read anew at every call, so a process can switch stores.
std::filesystem::path registry_store_file();
