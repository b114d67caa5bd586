// Folders a process makes for itself inside a folder that several processes of the user share
// (the scratch folder, a report's companion folder). Each is held by a lock on the folder itself
// for as long as its owner keeps the descriptor, so that a later process can tell a folder whose
// owner is gone (killed, crashed) from one in use, and remove it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "common/export.h"
#include "common/unique_fd.h"

// Makes a new folder named `prefix` and six random letters or digits inside the open folder
// `parent` (reached as `parent_path`), mode 0700, and locks it. Returns the lock, an open
// descriptor of the new folder; `name` receives its name. Throws filesystem_error.
PLATFORM_API unique_fd make_locked_folder(
    int parent, const std::filesystem::path& parent_path, std::string_view prefix, std::string& name);

// Removes, with all they hold, the folders of this user inside the open folder `parent` that are
// named `prefix` and six letters or digits and that no process holds locked. What cannot be
// removed now is left for the next sweep.
PLATFORM_API void sweep_unlocked_folders(int parent, std::string_view prefix) noexcept;

// Removes `name` inside the open folder `parent`: a folder with all it holds, or anything
// else. Links are removed, never followed. False when something could not be removed.
PLATFORM_API bool remove_tree_at(int parent, const std::string& name) noexcept;
