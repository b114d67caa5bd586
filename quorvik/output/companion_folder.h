// The companion folder of an HTML report (<report>.files beside <report>.html) while a run fills
// it. The folder is opened, or made, before the old page is touched, so a name that cannot be a
// folder fails the run while the old report is still whole. The run's files collect in a staging
// folder inside it (".staging-" and six letters or digits, held locked by the run); only once the
// new page is in place do they take their own names in the companion folder. A run that fails
// or stops before leaves the folder as it was, and removes it again when the run made it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/unique_fd.h"

class companion_folder_t {
public:
    // Opens or makes the folder `path`; a link at its name is followed under the rule of
    // common/own_links.h. Removes staging folders that runs which were killed left in it.
    // Throws link_of_another_user, or filesystem_error (ENOTDIR when a file has the name).
    explicit companion_folder_t(const std::filesystem::path& path);
    ~companion_folder_t();
    companion_folder_t(const companion_folder_t&) = delete;
    companion_folder_t& operator=(const companion_folder_t&) = delete;

    // Stages a copy of `file` under its own name, replacing one staged before under that name.
    // Throws std::runtime_error "cannot copy FILE into FOLDER: CAUSE"; a partly copied file is
    // removed first.
    void copy_in(const std::filesystem::path& file);
    // Stages `file` by moving it (a copy and a removal across file systems). Throws as above
    // ("cannot move ...").
    void move_in(const std::filesystem::path& file);

    // Gives every staged file its name in the companion folder, replacing a file of that name,
    // and removes the staging folder.
    void commit();

    const std::filesystem::path& path() const { return folder_path; }

private:
    std::filesystem::path staging_path() const { return folder_path / staging_name; }

    std::filesystem::path folder_path;
    unique_fd folder;
    bool made { false }; // this run made the companion folder
    unique_fd staging; // held locked while the run lasts
    std::string staging_name;
    std::vector<std::string> staged; // names inside the staging folder
    bool committed { false };
};
