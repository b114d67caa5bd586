// What a run makes before its report is finished: the parser's picture folder, the companion
// files waiting to take their place. Until the run ends they are its own scratch: a failed run,
// or one stopped by SIGINT or SIGTERM, discards them, so that nothing half made stays behind.
// One list per process, safe to use from any thread.
#pragma once

#include <filesystem>

#include "common/export.h"
#include "common/unique_fd.h"

namespace run_files {

// Puts `path` (a file or a folder) on the list. `lock`, if given, is held for as long as the path
// is on the list (see locked_folder.h). Paths that are gone by now leave the list. Once a stop has
// begun, the path is removed at once and the call never returns: the stop ends the process.
PLATFORM_API void add(const std::filesystem::path& path, unique_fd lock = {});

// Takes `path` off the list, leaving it where it is.
PLATFORM_API void forget(const std::filesystem::path& path) noexcept;

// Removes every path on the list, folders with all they hold, and empties the list.
PLATFORM_API void discard() noexcept;

// Held while a finished report is put in place (page, companion files). A stop waits until the
// step is over, and no step starts once a stop has begun, so a stopped run leaves either the old
// report or the new one, never a mixture.
class PLATFORM_API commit_t {
public:
    commit_t();
    ~commit_t();
    commit_t(const commit_t&) = delete;
    commit_t& operator=(const commit_t&) = delete;
};

// For a stop: waits for a commit in progress, keeps any new one from starting, then discards.
// The commit lock is never given back: the process is about to end.
PLATFORM_API void discard_for_stop() noexcept;

// Never returns once a stop has begun, so that the stop, not a failure the stop caused (a file
// it removed), decides how the process ends; returns at once otherwise.
PLATFORM_API void wait_for_stop() noexcept;

} // namespace run_files
