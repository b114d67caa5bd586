/*
 * Resolves a path one symbolic link at a time, keeping an open descriptor of the folder that holds
 * the current name, so each later open works relative to that descriptor rather than to path text.
 * follow_own_links returns that folder, the path it is shown as, and the final name. It refuses a
 * link owned by another user when others can write the folder that holds it. open_emptied_file and
 * open_or_make_folder then open the final name with O_NOFOLLOW; a link that appears there in
 * between makes the open fail with ELOOP, and they resolve again, at most max_links times.
 */
#include "common/own_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Also bounds the retry loops of open_emptied_file and open_or_make_folder.
constexpr int max_links = 40; // as the kernel allows in one lookup

// Wraps a raw errno in std::filesystem_error under the generic category, so code() compares
// against std::errc values; being noreturn, it can end a function that returns a value.
[[noreturn]] void fail(const char* what, const fs::path& path, int error)
{
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

// Someone other than the user may add or replace names in the folder.
bool others_can_write(const struct stat& folder)
{
    // Example: a folder with mode 0755 owned by root, examined by a non-root user, has no group or
    // other write bit, but its owner differs and S_IWUSR is set, so this is true.
    return (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0 || (folder.st_uid != ::geteuid() && (folder.st_mode & S_IWUSR));
}

std::string read_link(int folder, const std::string& name, const fs::path& shown)
{
    // readlinkat adds no NUL and reports no total length, so a result that fills the buffer may be
    // cut off; the buffer doubles until a shorter length comes back. Example: a 300-byte target
    // fills 256 bytes, so the call is retried with 512 and 300 bytes are kept.
    std::string target(256, '\0');
    for (;;) {
        ssize_t length = ::readlinkat(folder, name.c_str(), target.data(), target.size());
        if (length < 0)
            fail("cannot read the link", shown, errno);
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

// A relative path is taken from the folder descriptor and an absolute one ignores it, as openat
// does; shown is used only in the error text.
unique_fd open_folder_at(int folder, const fs::path& path, const fs::path& shown)
{
    int fd = ::openat(folder, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        fail("cannot open the folder", shown, errno);
    return unique_fd(fd);
}

} // namespace

// Built on std::runtime_error with no error code attached; the message names the link as it was
// given.
link_of_another_user::link_of_another_user(const fs::path& link)
    : std::runtime_error("refusing to follow " + link.string() + ": the link belongs to another user")
{
}

link_of_another_user::~link_of_another_user() = default;

// Relative paths start at the current folder through AT_FDCWD, and links in the path are followed
// here.
unique_fd open_folder(const fs::path& path)
{
    return open_folder_at(AT_FDCWD, path, path);
}

final_name_t follow_own_links(const fs::path& path)
{
    // A bare name such as "a.xml" has no parent, so the current folder is opened; a path ending in
    // a separator has no filename, so "." names the folder itself.
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::string name = path.has_filename() ? path.filename().string() : std::string(".");
    // folder_path is the parent as written, so it stays empty for a bare name even though "." is
    // what was opened.
    final_name_t result { open_folder(folder), path.parent_path(), std::move(name) };
    return follow_own_links(result.folder.get(), result.folder_path, result.name);
}

final_name_t follow_own_links(int folder, const fs::path& folder_path, std::string name)
{
    // Duplicated so that the caller's descriptor is never closed or replaced when result.folder
    // moves to a folder that a link points into.
    int copy = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        fail("cannot open the folder", folder_path, errno);
    final_name_t result { unique_fd(copy), folder_path, std::move(name) };
    // Each pass examines the name without following it; a missing name or anything other than a
    // link ends the walk, so the result may name something that does not exist yet.
    for (int followed = 0;; ++followed) {
        struct stat link { };
        if (::fstatat(result.folder.get(), result.name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return result;
            fail("cannot examine", result.path(), errno);
        }
        if (!S_ISLNK(link.st_mode))
            return result;
        // Checked only after another link has been found, so exactly max_links links may be
        // followed and the next one fails with ELOOP.
        if (followed == max_links)
            fail("cannot follow", result.path(), ELOOP);

        struct stat holder { };
        if (::fstat(result.folder.get(), &holder) != 0)
            fail("cannot examine the folder", result.folder_path, errno);
        // The user's own links are followed in any folder. Another user's link is followed only in
        // a folder that no one else can write, because in such a folder a third user could have
        // placed it.
        if (link.st_uid != ::geteuid() && others_can_write(holder))
            throw link_of_another_user(result.path());

        const fs::path target(read_link(result.folder.get(), result.name, result.path()));
        std::string last = target.filename().string();
        fs::path folder_part = target.parent_path();
        // Example: the target "/srv/data/" has an empty filename and "sub/.." has "..". In both
        // cases the whole target is opened as the folder and the name becomes ".", so the next
        // pass finds a folder and stops.
        if (last.empty() || last == "." || last == "..") {
            // The link names a folder as a whole.
            folder_part = target;
            last = ".";
        }
        // A target with no folder part, such as "other.xml", stays in the current folder. An
        // absolute target replaces the shown path; a relative one is appended to it, so
        // folder_path may hold ".." parts.
        if (!folder_part.empty()) {
            const fs::path reached = target.is_absolute() ? folder_part : result.folder_path / folder_part;
            result.folder = open_folder_at(result.folder.get(), folder_part, reached);
            result.folder_path = reached;
        }
        result.name = std::move(last);
        result.through_link = true;
    }
}

unique_fd open_emptied_file(const fs::path& path)
{
    for (int attempt = 0; attempt < max_links; ++attempt) {
        final_name_t final = follow_own_links(path);
        // Opened without O_TRUNC; O_NOFOLLOW makes a link at the final name fail with ELOOP
        // instead of being followed unchecked. Anything other than a regular file is returned open
        // but not emptied.
        int fd = ::openat(
            final.folder.get(), final.name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd < 0 && errno == ELOOP)
            continue; // a link took the name since it was looked at: look again
        if (fd < 0)
            fail("cannot open", path, errno);
        unique_fd file(fd);
        struct stat info { };
        if (::fstat(fd, &info) != 0)
            fail("cannot examine", path, errno);
        // Only now that it is known what was opened is anything emptied.
        if (S_ISREG(info.st_mode) && ::ftruncate(fd, 0) != 0)
            fail("cannot empty", path, errno);
        return file;
    }
    fail("cannot open", path, ELOOP);
}

unique_fd make_new_file_at(int folder, const std::string& name, mode_t mode) noexcept
{
    // O_EXCL with O_CREAT fails if the name exists at all, a link included; failure shows only as
    // an invalid descriptor, never as an exception.
    return unique_fd(::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
}

unique_fd open_or_make_folder(int parent, const fs::path& parent_path, const std::string& name, bool& made)
{
    // Set only by this call's own mkdirat; if another process makes the folder first, the EEXIST
    // is passed over and made stays false.
    made = false;
    for (int attempt = 0; attempt < max_links; ++attempt) {
        // Resolved afresh on each attempt, so a folder made or a link added since the last try is
        // seen.
        final_name_t final = follow_own_links(parent, parent_path, name);
        int fd = ::openat(final.folder.get(), final.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0)
            return unique_fd(fd);
        if (errno == ENOENT) {
            // 0777 leaves the final permission bits to the umask.
            if (::mkdirat(final.folder.get(), final.name.c_str(), 0777) == 0)
                made = true;
            else if (errno != EEXIST)
                fail("cannot create the folder", final.path(), errno);
            continue; // open what is there now
        }
        if (errno == ELOOP)
            continue; // a link took the name since it was looked at: look again
        fail("cannot open the folder", final.path(), errno);
    }
    fail("cannot open the folder", parent_path / name, ELOOP);
}
