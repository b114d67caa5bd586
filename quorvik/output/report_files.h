// The files step of an HTML report: the pictures and style sheets a page refers to are copied
// from the template folder or moved from the scratch folder into the report's companion folder.
#pragma once

#include <filesystem>
#include <vector>

// Copies each file into `folder` under its own name, replacing a file of that name there.
// Throws std::runtime_error "cannot copy FILE to TARGET: CAUSE" (the system's text for the
// cause, such as "No space left on device") when a file cannot be copied.
void copy_files_into(const std::vector<std::filesystem::path>& files, const std::filesystem::path& folder);

// Moves each file into `folder` the same way (a copy and a removal across file systems), then
// removes the folders inside `scratch` that the moves left empty. Fails as above, with "cannot
// move".
void move_files_into(const std::vector<std::filesystem::path>& files, const std::filesystem::path& folder,
    const std::filesystem::path& scratch);

// Removes the files that lie inside `scratch`, and the folders this leaves empty there. Files
// that are missing or cannot be removed are left alone: the report is complete without them.
void discard_scratch_files(const std::vector<std::filesystem::path>& files, const std::filesystem::path& scratch);
