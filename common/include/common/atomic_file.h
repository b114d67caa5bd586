// Replaces a file as a whole: the new contents go to a file beside the target, which is then
// renamed over it, so a crash or a failed write at any point leaves either the old file or the
// new one, never part of one.
#pragma once

#include <filesystem>
#include <string_view>

#include "common/export.h"

// Writes `bytes` as the new contents of `path`. An existing target keeps its permission bits
// (a 0600 file stays 0600); a new file gets 0666 less the umask. The data is synced before the
// rename and the folder after it, so the new name survives a power loss too. Throws
// std::system_error with the errno value and the path on failure; the old file is then untouched
// and no temporary file is left behind.
PLATFORM_API void write_file_atomically(const std::filesystem::path& path, std::string_view bytes);
