// Registration of an installed program for the user who runs it, so that nobody registers
// anything by hand. An installation lays out <prefix>/bin/quorvik, the component libraries in
// their private folder <prefix>/<libdir>/brimvale and the root directory in
// <prefix>/share/brimvale. At every start the program fills in what the user's registry store
// lacks: the classes of the configuration component and of the log parser, the type library,
// "RootDirectory" and "Group". Whatever the store already holds is left as it is, so a store
// set up by hand (or by a test) wins.
#pragma once

#include <filesystem>
#include <optional>

struct installation_t {
    std::filesystem::path library_folder;
    std::filesystem::path root_directory;
};

// The installation the program file belongs to, or nothing when it does not lie in one (a
// program run from its build folder).
std::optional<installation_t> find_installation(const std::filesystem::path& program_file);

// Registers into the user's store what it lacks. Raises the Windows error of the store, or a
// COM error naming the library whose registration failed.
void register_installation(const installation_t& installation);

// The default shortcut folder: a folder under $XDG_DATA_HOME/applications (~/.local/share when
// unset), so the profile shortcuts appear in desktop menus.
std::filesystem::path default_group_folder();
