/*
 * Cleans up what a report left in the scratch folder. discard_scratch_files removes the listed
 * files lying strictly inside scratch. remove_emptied_folders then climbs from each removed file's
 * folder, deleting folders now empty, and stops at the first one still holding something or at
 * scratch itself.
 */
#include "output/scratch_files.h"

#include <set>
#include <system_error>

namespace {

// `inner` lies strictly inside `outer`.
bool is_inside(const std::filesystem::path& inner, const std::filesystem::path& outer)
{
    // Lexical only, with no links resolved: "s/run1" against "s" gives "run1" (inside), "s" gives
    // "." and "t/x" gives "../t/x" (both outside).
    auto relative = inner.lexically_normal().lexically_relative(outer.lexically_normal());
    return !relative.empty() && *relative.begin() != ".." && relative != ".";
}

} // namespace

void remove_emptied_folders(const std::vector<std::filesystem::path>& files, const std::filesystem::path& scratch)
{
    // A set tries a folder shared by several files only once.
    std::set<std::filesystem::path> folders;
    for (const auto& file : files)
        folders.insert(file.parent_path());
    for (const auto& left : folders) {
        for (auto current = left; is_inside(current, scratch); current = current.parent_path()) {
            std::error_code error;
            // An error, a folder still holding something, or a failed removal stops the climb for
            // that folder.
            if (!std::filesystem::is_empty(current, error) || error || !std::filesystem::remove(current, error))
                break;
        }
    }
}

void discard_scratch_files(const std::vector<std::filesystem::path>& files, const std::filesystem::path& scratch)
{
    std::vector<std::filesystem::path> removed;
    for (const auto& file : files) {
        if (!is_inside(file, scratch))
            continue;
        std::error_code error;
        if (std::filesystem::remove(file, error))
            removed.push_back(file);
    }
    remove_emptied_folders(removed, scratch);
}
