// Which files a run reads: the configured paths and glob patterns, each match with its rotated
// companions (access.log.1, access.log.2.gz, ...), every file once.
//
// Each file is opened once, when it is listed, and every read of the run goes through that
// descriptor: the file listed is the file read, even when a rotation gives its name to a new
// file while the run reads it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/unique_fd.h"

namespace logparser {

// What a file was when it was listed, to tell whether it changed while it was read.
struct file_state {
    std::uint64_t device { 0 };
    std::uint64_t inode { 0 };
    std::uint64_t size { 0 };
    std::int64_t modified_ns { 0 };
};

struct log_source {
    std::filesystem::path path;
    std::uint64_t size { 0 }; // bytes when listed; plain files are read up to here
    bool compressed { false }; // gzip, by its magic number
    // The opened file, shared by the workers that read its ranges at once (with pread).
    std::shared_ptr<const unique_fd> file;
    file_state listed;
};

// Opens a log without waiting (a FIFO opened plainly waits for a writer for ever) and takes it
// only when it is a regular file. Throws std::runtime_error "<path>: <reason>", for instance
// "<path>: a FIFO, not a regular file".
log_source open_log_source(const std::filesystem::path& path);

// How the file changed since it was listed, in words ("it shrank from 900 to 20 bytes"), or
// empty when it is as it was: its size and modification time, read through its descriptor, and
// whether its name still names it.
std::string change_since_listed(const log_source& source);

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
