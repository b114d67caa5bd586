// Whether a run keeps history, and in which store: one per set of log sources, in the user's
// data folder.
#pragma once

#include <filesystem>
#include <optional>

#include "options/import_settings.h"

namespace logparser {

// $XDG_DATA_HOME/brimvale/history (~/.local/share/brimvale/history when unset).
std::filesystem::path history_folder();

// The store of a run with these import settings, or nothing when the run keeps no history. Every
// run keeps history unless the registry value "History" (REG_DWORD) of
// HKLM\Software\Brimvale Analyzer\Parser is 0, which switches it off for every profile. A history
// the import options name is "<name>.sqlite"; another is named after its log patterns (resolved
// against `work_dir`, in order), so one set of logs always meets its own store.
std::optional<std::filesystem::path> history_store_path(
    const import_settings& import, const std::filesystem::path& work_dir);

} // namespace logparser
