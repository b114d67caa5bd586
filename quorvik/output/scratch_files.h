// The files the log parser left in the scratch folder for a report: each run's pictures lie in a
// folder of the run's own there, which goes once its files are gone.
#pragma once

#include <filesystem>
#include <vector>

// Removes the folders inside `scratch` that hold the given files' places and are empty now, up
// to (not including) the scratch folder itself. A folder still holding something stays.
void remove_emptied_folders(const std::vector<std::filesystem::path>& files, const std::filesystem::path& scratch);

// Removes the files that lie inside `scratch`, and the folders this leaves empty there. Files
// that are missing or cannot be removed are left alone: the report is complete without them.
void discard_scratch_files(const std::vector<std::filesystem::path>& files, const std::filesystem::path& scratch);
