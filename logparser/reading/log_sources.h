// Which files a run reads: the configured paths and glob patterns, each match with its rotated
// companions (access.log.1, access.log.2.gz, ...), every file once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace logparser {

struct log_source {
    std::filesystem::path path;
    std::uint64_t size { 0 }; // bytes on disk
    bool compressed { false }; // gzip, by its magic number
};

struct source_listing {
    std::vector<log_source> files;
    // Files that were named or matched but cannot be read: "<path>: <reason>".
    std::vector<std::string> unreadable;
};

// Relative patterns resolve against `work_dir` (the current directory when empty). A pattern
// without wildcards names one file, which must exist; a pattern with wildcards may match
// nothing. Patterns are matched with glob(3) and never reach a shell. Older rotations come
// before newer ones.
source_listing find_log_sources(const std::vector<std::string>& patterns, const std::filesystem::path& work_dir);

} // namespace logparser
