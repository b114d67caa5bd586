/*
 * Copies and moves files into a folder and clears scratch folders left empty. Copies replace any
 * file of the same name at the target. Moves fall back to a copy and a removal when a rename
 * crosses devices. discard_scratch_files deletes only files inside scratch. The moving and
 * discarding functions collect the parent folders of the files they handled, and
 * remove_emptied_folders walks up from each one. A copy or move failure throws a runtime_error
 * naming the action, the file, the target and the cause.
 */
#include "output/report_files.h"

#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

[[noreturn]] void fail(const char* action, const std::filesystem::path& file, const std::filesystem::path& target,
    const std::error_code& error)
{
    throw std::runtime_error(
        std::string("cannot ") + action + " " + file.string() + " to " + target.string() + ": " + error.message());
}

void copy_one(const std::filesystem::path& file, const std::filesystem::path& target)
{
    std::error_code error;
    std::filesystem::copy_file(file, target, std::filesystem::copy_options::overwrite_existing, error);
    if (error)
        fail("copy", file, target, error);
}

// `inner` lies strictly inside `outer`.
bool is_inside(const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    // For example, with outer "s": "s/a/b" gives "a/b" and counts as inside, "s" gives "." and
    // does not, and "t/x" gives "../t/x" and does not.
    auto relative = inner.lexically_normal().lexically_relative(outer.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

// The parser leaves each run's pictures in a folder of their own; once they are all gone, so is
// the folder. A folder still holding something stays.
void remove_emptied_folders(const std::set<std::filesystem::path>& folders, const std::filesystem::path& scratch)
{
    for (const auto& left : folders) {
        // Walks upward one folder at a time. With "scratch/run1/img", it removes img and then run1
        // when each is empty, and never touches scratch itself.
        for (auto current = left; is_inside(current, scratch); current = current.parent_path()) {
            std::error_code error;
            // The walk stops at a folder that still holds something, at any error, or when removal
            // fails.
            if (!std::filesystem::is_empty(current, error) || error || !std::filesystem::remove(current, error))
                break;
        }
    }
}

} // namespace

void copy_files_into(const std::vector<std::filesystem::path>& files, const std::filesystem::path& folder)
{
    for (const auto& file : files)
        copy_one(file, folder / file.filename());
}

void move_files_into(const std::vector<std::filesystem::path>& files, const std::filesystem::path& folder,
    const std::filesystem::path& scratch)
{
    std::set<std::filesystem::path> left_folders;
    for (const auto& file : files) {
        const std::filesystem::path target = folder / file.filename();
        std::error_code error;
        std::filesystem::rename(file, target, error);
        // Only a cross-device error falls back to copying; every other rename error is reported as
        // it is.
        if (error == std::errc::cross_device_link) {
            copy_one(file, target);
            error.clear();
            // The removal's error falls through to the same check, so a failed removal also
            // reports "move".
            std::filesystem::remove(file, error);
        }
        if (error)
            fail("move", file, target, error);
        // Reached only after a successful move, because fail throws.
        left_folders.insert(file.parent_path());
    }
    remove_emptied_folders(left_folders, scratch);
}

void discard_scratch_files(const std::vector<std::filesystem::path>& files, const std::filesystem::path& scratch)
{
    std::set<std::filesystem::path> left_folders;
    for (const auto& file : files) {
        // Files outside scratch are left alone.
        if (!is_inside(file, scratch))
            continue;
        std::error_code error;
        // A file that was already missing records no folder.
        if (std::filesystem::remove(file, error))
            left_folders.insert(file.parent_path());
    }
    remove_emptied_folders(left_folders, scratch);
}
