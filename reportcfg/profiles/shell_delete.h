// Deleting a folder as the desktop shell does: the user confirms through a message box, the
// folder is removed for good (no trash), and a failure is shown with the system's own text.
#pragma once

#include <filesystem>

namespace reportcfg {

// Asks the user, then deletes `target` with everything inside it. "No" leaves the disk as it
// was and counts as success, as an aborted shell operation does. Throws com_error E_FAIL
// "SHFileOperation failed" when the target is missing or cannot be deleted.
void shell_delete(const std::filesystem::path& target);

} // namespace reportcfg
