// The user's private temporary folder and the report program's scratch folder inside it, where
// the log parser leaves the pictures a report refers to and the report program collects them.
//
// The temporary folder is $XDG_RUNTIME_DIR when set, else <system temp>/brimvale-<uid> (the
// system temp being $TMPDIR or /tmp). A folder this code makes gets mode 0700. An existing folder
// is refused when it is a symbolic link, not a folder, or owned by another user: another user
// could otherwise read the report data or swap the files under us. Since anyone can take the
// name <system temp>/brimvale-<uid> first, its refusal does not stop the run: the folder
// "brimvale" in the user's cache folder ($XDG_CACHE_HOME, else ~/.cache) takes its place, and
// the debug output says so. The scratch folder "quorvik.tmp" inside it is made and checked the
// same way.
//
// Failures throw std::filesystem::filesystem_error naming the folder and the reason.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/export.h"

namespace brimvale {

// The user's private temporary folder, made when missing.
PLATFORM_API std::filesystem::path temp_folder();

// <temp_folder>/quorvik.tmp, made when missing.
PLATFORM_API std::filesystem::path scratch_folder();

// A new, empty folder of this run's own inside the scratch folder, named `prefix` followed by six
// random letters or digits, so two runs at once never share one. The process holds it locked
// and keeps it on its list of run files (common/run_files.h) until it is gone; first, the
// folders of runs whose process is gone (no lock held) are removed.
PLATFORM_API std::filesystem::path make_run_folder(std::string_view prefix = "run-");

} // namespace brimvale
