// Writing never crosses users. A run follows the symbolic links at the end of the paths it
// writes (the link stays, the file it finally names is written), but never a link that another
// user owns in a folder that someone other than the user can write: whoever can write such a
// folder (/tmp, a group-shared folder) could plant a link to any file of the user's and have a
// run overwrite it. The rule holds whatever the machine's own protected-links setting is.
//
// The helpers below work relative to open folders: the name finally written is looked at, made
// or replaced inside the folder that was opened, never by a path looked up again after a check.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "common/export.h"
#include "common/unique_fd.h"

// A link the rule does not follow. what() is "refusing to follow PATH: the link belongs to
// another user", PATH being the link as the run reached it.
class PLATFORM_API link_of_another_user : public std::runtime_error {
public:
    explicit link_of_another_user(const std::filesystem::path& link);
    ~link_of_another_user() override;
};

// Where a path finally leads once the links at its end are followed: the open folder that holds
// the last name, and that name ("." when a link names a folder as a whole). The name need not
// exist.
struct final_name_t {
    unique_fd folder;
    std::filesystem::path folder_path; // the folder as the run reached it, for messages
    std::string name;
    bool through_link { false }; // at least one link was followed

    std::filesystem::path path() const { return name == "." ? folder_path : folder_path / name; }
};

// Follows the links at the end of `path` (at most 40) under the rule above. Throws
// link_of_another_user for a link the rule refuses, std::filesystem::filesystem_error when a
// folder on the way cannot be opened or a link read.
PLATFORM_API final_name_t follow_own_links(const std::filesystem::path& path);
// The same for `name` inside the open folder `folder` (borrowed), reached as `folder_path`.
PLATFORM_API final_name_t follow_own_links(int folder, const std::filesystem::path& folder_path, std::string name);

// Opens `path` for writing from its start, as a log that each run begins anew: made (0666 less
// the umask) when missing, emptied when it is a regular file. Links are followed under the rule.
// Throws as above, or filesystem_error when it cannot be opened.
PLATFORM_API unique_fd open_emptied_file(const std::filesystem::path& path);

// Opens the folder `name` inside the open folder `parent` (borrowed, reached as `parent_path`),
// making it (0777 less the umask) when missing; links are followed under the rule. `made` says
// whether this call made it. Throws link_of_another_user, or filesystem_error (ENOTDIR when
// something other than a folder has the name).
PLATFORM_API unique_fd open_or_make_folder(
    int parent, const std::filesystem::path& parent_path, const std::string& name, bool& made);

// Makes the file `name` inside the open folder `folder` (borrowed) and opens it for writing with
// the permission bits `mode` (less the umask): only where nothing has the name yet, so never an
// existing file and never through a link. An empty descriptor, with errno set, when it cannot.
PLATFORM_API unique_fd make_new_file_at(int folder, const std::string& name, mode_t mode) noexcept;

// Opens a folder by path for work relative to it (O_DIRECTORY); filesystem_error on failure.
PLATFORM_API unique_fd open_folder(const std::filesystem::path& path);
