#include "reading/log_sources.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>

namespace logparser {

namespace {

namespace fs = std::filesystem;

struct glob_free {
    void operator()(glob_t* matches) const noexcept
    {
        globfree(matches);
        delete matches;
    }
};

bool has_wildcards(std::string_view pattern)
{
    return pattern.find_first_of("*?[") != std::string_view::npos;
}

// "access.log.3" and "access.log.3.gz" are rotations; their own rotations are not looked for.
bool is_rotation(const fs::path& path)
{
    std::string name = path.filename().string();
    if (name.ends_with(".gz"))
        name.resize(name.size() - 3);
    auto dot = name.rfind('.');
    return dot != std::string::npos && dot + 1 < name.size()
        && name.find_first_not_of("0123456789", dot + 1) == std::string::npos;
}

std::vector<std::string> glob_matches(const std::string& pattern)
{
    std::unique_ptr<glob_t, glob_free> matches(new glob_t {});
    std::vector<std::string> found;
    if (glob(pattern.c_str(), GLOB_NOSORT, nullptr, matches.get()) == 0)
        for (std::size_t i = 0; i < matches->gl_pathc; ++i)
            found.emplace_back(matches->gl_pathv[i]);
    std::sort(found.begin(), found.end());
    return found;
}

// Rotations of a file, oldest first: name.N and name.N.gz for N = 1, 2, ... up to the first
// number for which neither exists.
std::vector<fs::path> rotations(const fs::path& path)
{
    std::vector<fs::path> found;
    std::error_code error;
    for (int n = 1;; ++n) {
        fs::path plain = path.string() + "." + std::to_string(n);
        fs::path packed = plain.string() + ".gz";
        bool any = false;
        for (auto const& candidate : { plain, packed })
            if (fs::is_regular_file(candidate, error)) {
                found.push_back(candidate);
                any = true;
            }
        if (!any)
            break;
    }
    std::reverse(found.begin(), found.end());
    return found;
}

std::string kind_of(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode))
        return "a character device";
    if (S_ISBLK(mode))
        return "a block device";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISSOCK(mode))
        return "a socket";
    return "something";
}

file_state state_of(const struct stat& info)
{
    return { static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
        static_cast<std::uint64_t>(info.st_size),
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec };
}

// Every listed log stays open until its reading ends, so a run over thousands of rotated logs
// needs more descriptors than the usual soft limit of 1024 (kept low only for programs that use
// select(), which nothing here does). The first time the limit is reached it is raised to the
// hard limit; true when there is more room now.
bool raise_descriptor_limit() noexcept
{
    rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
        return false;
    limit.rlim_cur = limit.rlim_max;
    return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

[[noreturn]] void refuse(const fs::path& path, const std::string& reason)
{
    throw std::runtime_error(path.string() + ": " + reason);
}

} // namespace

log_source open_log_source(const fs::path& path)
{
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer, before any progress event
    // could let the user cancel. O_NOCTTY: a terminal named as a log must not become ours.
    constexpr int open_flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    unique_fd file(::open(path.c_str(), open_flags));
    if (!file && errno == EMFILE && raise_descriptor_limit())
        file.reset(::open(path.c_str(), open_flags));
    if (!file)
        refuse(path, std::strerror(errno));
    struct stat info { };
    if (::fstat(file.get(), &info) != 0)
        refuse(path, std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        refuse(path, kind_of(info.st_mode) + ", not a regular file");
    // A regular file never blocks, but reads should not see the flag all the same.
    int flags = ::fcntl(file.get(), F_GETFL);
    if (flags < 0 || ::fcntl(file.get(), F_SETFL, flags & ~O_NONBLOCK) != 0)
        refuse(path, std::strerror(errno));
    unsigned char magic[2] {};
    ssize_t got = ::pread(file.get(), magic, 2, 0);
    if (got < 0)
        refuse(path, std::strerror(errno));
    ::posix_fadvise(file.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
    log_source source;
    source.path = path;
    source.size = static_cast<std::uint64_t>(info.st_size);
    source.compressed = got == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
    source.file = std::make_shared<const unique_fd>(std::move(file));
    source.listed = state_of(info);
    return source;
}

std::string change_since_listed(const log_source& source)
{
    struct stat info { };
    if (::fstat(source.file->get(), &info) != 0)
        return std::strerror(errno);
    file_state now = state_of(info);
    const file_state& then = source.listed;
    auto bytes = [](std::uint64_t count) { return std::to_string(count); };
    if (now.size < then.size)
        return "it shrank from " + bytes(then.size) + " to " + bytes(now.size) + " bytes";
    struct stat named { };
    if (::stat(source.path.c_str(), &named) != 0)
        return "it was renamed or removed";
    if (static_cast<std::uint64_t>(named.st_dev) != then.device
        || static_cast<std::uint64_t>(named.st_ino) != then.inode)
        return "its name now belongs to another file";
    if (now.size > then.size)
        return "it grew from " + bytes(then.size) + " to " + bytes(now.size) + " bytes";
    if (now.modified_ns != then.modified_ns)
        return "it was modified";
    return {};
}

source_listing find_log_sources(const std::vector<std::string>& patterns, const fs::path& work_dir)
{
    source_listing listing;
    std::vector<fs::path> candidates;
    for (auto const& pattern : patterns) {
        fs::path full = fs::path(pattern).is_absolute() || work_dir.empty() ? fs::path(pattern) : work_dir / pattern;
        std::vector<fs::path> matches;
        if (has_wildcards(pattern))
            for (auto const& match : glob_matches(full.string()))
                matches.emplace_back(match);
        else
            matches.push_back(full);
        for (auto const& match : matches) {
            std::error_code error;
            if (has_wildcards(pattern) && !fs::is_regular_file(match, error))
                continue; // a pattern may match folders and the like; only files are logs
            if (!is_rotation(match))
                for (auto const& rotated : rotations(match))
                    candidates.push_back(rotated);
            candidates.push_back(match);
        }
    }

    std::set<fs::path> seen;
    for (auto const& candidate : candidates) {
        std::error_code error;
        fs::path canonical = fs::weakly_canonical(candidate, error);
        if (!seen.insert(error ? candidate : canonical).second)
            continue;
        try {
            listing.files.push_back(open_log_source(candidate));
        } catch (const std::runtime_error& error) {
            listing.unreadable.push_back(error.what());
        }
    }
    return listing;
}

} // namespace logparser
