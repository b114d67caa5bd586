#include "reading/log_sources.h"

#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <set>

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

} // namespace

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
        int fd = ::open(candidate.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            listing.unreadable.push_back(candidate.string() + ": " + std::strerror(errno));
            continue;
        }
        struct stat info { };
        unsigned char magic[2] {};
        bool is_file = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
        ssize_t got = is_file ? ::pread(fd, magic, 2, 0) : -1;
        int read_error = errno;
        ::close(fd);
        if (!is_file) {
            listing.unreadable.push_back(candidate.string() + ": not a regular file");
            continue;
        }
        if (got < 0) {
            listing.unreadable.push_back(candidate.string() + ": " + std::strerror(read_error));
            continue;
        }
        listing.files.push_back(
            { candidate, static_cast<std::uint64_t>(info.st_size), got == 2 && magic[0] == 0x1f && magic[1] == 0x8b });
    }
    return listing;
}

} // namespace logparser
