/*
 * Keeps a report's new companion files apart until the page is in place. The constructor opens or
 * makes the companion folder, clears staging folders left unlocked, and makes a locked staging
 * folder inside it. copy_in and move_in put files into the staging folder under their own names
 * and record them in `staged`, and commit renames each recorded name into the companion folder.
 * Without a commit, the destructor removes the staging tree and, when this object made the
 * companion folder, tries to remove that folder as well. The staging path is registered with
 * run_files from construction until commit or destruction.
 */
#include "output/companion_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "common/locked_folder.h"
#include "common/own_links.h"
#include "common/run_files.h"

namespace fs = std::filesystem;

namespace {

// Shared by the sweep and by the making of this run's staging folder, so the sweep only considers
// folders that carry this prefix.
constexpr std::string_view staging_prefix = ".staging-";

// Loops over short writes and retries on EINTR. For example, 100 bytes with a first write of 60 go
// on with 40 bytes from offset 60. Returns 0, or the errno of the first other failure.
int write_all(int fd, const char* bytes, std::size_t size) noexcept
{
    for (std::size_t written = 0; written < size;) {
        ssize_t count = ::write(fd, bytes + written, size - written);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        written += static_cast<std::size_t>(count);
    }
    return 0;
}

// Copies the open file `source` into the open file `target`; gives the errno value of a failure.
int copy_contents(int source, int target) noexcept
{
    // Each chunk read is written whole before the next read. A read of 0 bytes (end of file) ends
    // the copy with 0.
    char buffer[64 * 1024];
    for (;;) {
        ssize_t count = ::read(source, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        if (count == 0)
            return 0;
        if (int error = write_all(target, buffer, static_cast<std::size_t>(count)); error != 0)
            return error;
    }
}

} // namespace

companion_folder_t::companion_folder_t(const fs::path& path)
    : folder_path(path)
{
    // "." stands in as the parent when the path is a bare name such as "report.files".
    unique_fd parent = open_folder(path.has_parent_path() ? path.parent_path() : fs::path("."));
    // `made` goes along so the destructor can tell whether this object made the folder.
    folder = open_or_make_folder(parent.get(), path.parent_path(), path.filename().string(), made);
    // Runs before this run's own staging folder exists, and only folders found unlocked are
    // removed.
    sweep_unlocked_folders(folder.get(), staging_prefix);
    // `staging_name` receives the name chosen for the new folder, which staging_path and the
    // destructor rely on.
    staging = make_locked_folder(folder.get(), folder_path, staging_prefix, staging_name);
    // The run's list holds a second descriptor of the same lock, so a stop removes the staging
    // folder too.
    run_files::add(staging_path(), unique_fd(::fcntl(staging.get(), F_DUPFD_CLOEXEC, 0)));
}

companion_folder_t::~companion_folder_t()
{
    // After commit the staged files already carry their final names and the staging folder is
    // gone, so there is nothing to undo.
    if (committed)
        return;
    remove_tree_at(folder.get(), staging_name);
    run_files::forget(staging_path());
    // A folder this run made and filled with nothing goes again; rmdir leaves anything else.
    if (made)
        ::rmdir(folder_path.c_str());
}

void companion_folder_t::copy_in(const fs::path& file)
{
    const std::string name = file.filename().string();
    // Removes the target and drops the name from `staged`, so commit never renames a name that is
    // not in the staging folder. A failed copy therefore also discards any file staged earlier
    // under the same name.
    auto fail = [&](int error) {
        ::unlinkat(staging.get(), name.c_str(), 0); // nothing partly copied stays
        std::erase(staged, name);
        throw std::runtime_error(
            "cannot copy " + file.string() + " into " + folder_path.string() + ": " + std::strerror(error));
    };
    unique_fd source(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info { };
    if (!source || ::fstat(source.get(), &info) != 0)
        fail(errno);
    // Clears an earlier staged file of that name so a new file can be made. ENOENT just means
    // nothing was staged under it.
    if (::unlinkat(staging.get(), name.c_str(), 0) != 0 && errno != ENOENT)
        fail(errno);
    // Only the permission bits are carried over. For example, a source mode of 0100644 gives 0644.
    unique_fd target = make_new_file_at(staging.get(), name, info.st_mode & 0777);
    if (!target)
        fail(errno);
    if (int error = copy_contents(source.get(), target.get()); error != 0)
        fail(error);
    // The close result is checked because a write failure can first show up there.
    if (target.close() != 0)
        fail(errno);
    // `staged` keeps each name once, even when a file is staged again.
    if (std::find(staged.begin(), staged.end(), name) == staged.end())
        staged.push_back(name);
}

void companion_folder_t::move_in(const fs::path& file)
{
    const std::string name = file.filename().string();
    // A plain rename works only within one file system. A relative `file` resolves against the
    // current directory.
    if (::renameat(AT_FDCWD, file.c_str(), staging.get(), name.c_str()) == 0) {
        if (std::find(staged.begin(), staged.end(), name) == staged.end())
            staged.push_back(name);
        return;
    }
    int error = errno;
    // Across file systems the file is copied and then unlinked. If the unlink fails, the copy
    // stays staged but the call still throws.
    if (error == EXDEV) {
        copy_in(file);
        if (::unlink(file.c_str()) == 0)
            return;
        error = errno;
    }
    throw std::runtime_error(
        "cannot move " + file.string() + " into " + folder_path.string() + ": " + std::strerror(error));
}

void companion_folder_t::commit()
{
    // Names are renamed in staging order. A failure partway leaves the earlier names in place and
    // `committed` false, so the destructor removes what is still staged.
    for (const std::string& name : staged)
        if (::renameat(staging.get(), name.c_str(), folder.get(), name.c_str()) != 0)
            throw std::runtime_error(
                "cannot put " + name + " into " + folder_path.string() + ": " + std::strerror(errno));
    ::unlinkat(folder.get(), staging_name.c_str(), AT_REMOVEDIR);
    // The staging folder is gone, so the run's list no longer needs to clean it up.
    run_files::forget(staging_path());
    staging.reset();
    // Tells the destructor there is nothing left to undo.
    committed = true;
}
