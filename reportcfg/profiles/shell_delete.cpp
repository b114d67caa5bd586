/*
 * Deletes a file or folder with everything inside it, but only after the user answers Yes in a
 * message box. symlink_status is used, so a symbolic link is judged as itself and not followed. A
 * missing target and a failed remove_all both go through fail, which shows the error in a box and
 * then throws.
 */
#include "profiles/shell_delete.h"

#include <system_error>

#include "platform/com_error.h"
#include "platform/window.h"

namespace reportcfg {

namespace {

[[noreturn]] void fail(const std::filesystem::path& target, const std::error_code& error)
{
    // The shell shows the failure itself; the caller only learns that the operation failed.
    std::string text = "Cannot delete " + target.filename().string() + ": " + error.message();
    // The box is modal and has no owner window, so the thread waits until the user closes it
    // before the exception is thrown.
    MessageBoxA(nullptr, text.c_str(), "Error Deleting File or Folder", MB_OK | MB_ICONERROR);
    throw com_error(E_FAIL, "SHFileOperation failed");
}

} // namespace

void shell_delete(const std::filesystem::path& target)
{
    std::error_code error;
    auto status = std::filesystem::symlink_status(target, error);
    if (!std::filesystem::exists(status))
        fail(target, error ? error : std::make_error_code(std::errc::no_such_file_or_directory));

    bool folder = std::filesystem::is_directory(status);
    std::string question = folder
        ? "Are you sure you want to permanently delete the folder '" + target.string() + "' and all of its contents?"
        : "Are you sure you want to permanently delete '" + target.string() + "'?";
    const char* caption = folder ? "Confirm Folder Delete" : "Confirm File Delete";
    // Any answer other than Yes, including closing the box, returns without touching the disk.
    if (MessageBoxA(nullptr, question.c_str(), caption, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;

    // The error_code overload does not throw; failure is read from error just below.
    std::filesystem::remove_all(target, error);
    if (error)
        fail(target, error);
}

} // namespace reportcfg
