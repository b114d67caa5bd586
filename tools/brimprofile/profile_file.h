// Report profile files made, changed and shown through the configuration component, created by
// class identifier through the object runtime as the New Report dialog creates them. The import
// options are the log parser's own class, set through their persisted element.
#pragma once

#include <filesystem>
#include <ostream>

#include "arguments.h"

// Makes a profile file holding one profile: the settings given, and for the rest a tabbed HTML
// report of every section of all of the logs, with the installed templates. Relative paths are
// made absolute. Refuses an existing file unless `replace` is set. Throws com_error with the
// component's description, or std::runtime_error for a section that the report type does not
// know.
void make_profile_file(const std::filesystem::path& file, const profile_settings& settings, bool replace);

// Changes the first profile of a profile file as the settings say and saves the file again;
// other profiles stay as they were.
void change_profile_file(const std::filesystem::path& file, const profile_settings& settings);

// What the first profile of the file holds, one "field: value" line each.
void describe_profile_file(const std::filesystem::path& file, std::ostream& out);
