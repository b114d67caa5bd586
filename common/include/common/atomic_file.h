// Replaces a file as a whole: the new contents go to a file beside the target, which is then
// renamed over it, so a crash or a failed write at any point leaves either the old file or the
// new one, never part of one.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include "common/export.h"

// Writes `bytes` as the new contents of `path`.
//
// - An existing target keeps its permission bits (a 0600 file stays 0600); a new file gets 0666
//   less the umask.
// - Only a regular file is replaced. A target that is a folder, a device, a FIFO or a socket is
//   refused with not_a_regular_file, before anything is written.
// - A symbolic link is kept: the file it finally points to is replaced (beside that file, in its
//   folder), as an editor saving through the link would. A link that points to nothing is
//   refused with ENOENT; one that points to something other than a regular file is refused as
//   above. A link that another user owns in a folder others can write is not followed: that
//   throws link_of_another_user (common/own_links.h), a std::runtime_error, and nothing is
//   written.
// - No temporary name outlives a save, even one killed at any moment: the new contents are
//   written to an unnamed file (O_TMPFILE) that gets the name "NAME.tmp-<digits>" only just
//   before the rename; where the file system has no unnamed files, the named file is made at
//   once. Either way each save first removes such names of the same target left by a save that
//   was killed (regular files of this user, matching the pattern exactly). Where NAME is too
//   long for that to fit the file system's name length, NAME is cut short in the temporary
//   name, so whatever name fits as a target can be saved.
// - The data is synced before the rename and the folder after it, so the new name survives a
//   power loss too.
//
// Throws std::system_error with the errno value and the path on failure; the old file is then
// untouched and no temporary file is left behind.
PLATFORM_API void write_file_atomically(const std::filesystem::path& path, std::string_view bytes);

// The target exists and is not a regular file; code() is EINVAL (EISDIR for a folder).
class PLATFORM_API not_a_regular_file : public std::system_error {
public:
    not_a_regular_file(int error, const std::filesystem::path& path);
    ~not_a_regular_file() override;
};
