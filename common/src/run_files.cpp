#include "common/run_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <vector>

#include "common/locked_folder.h"

namespace fs = std::filesystem;

namespace {

struct entry_t {
    fs::path path;
    unique_fd lock;
};

std::mutex list_mutex;
std::vector<entry_t> entries; // guarded by list_mutex
std::mutex commit_mutex;
std::atomic<bool> stopping { false };

[[noreturn]] void block_for_good() noexcept
{
    for (;;)
        ::pause();
}

bool is_gone(const fs::path& path)
{
    struct stat info { };
    return ::lstat(path.c_str(), &info) != 0 && errno == ENOENT;
}

void remove_path(const fs::path& path) noexcept
{
    try {
        const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
        unique_fd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (parent)
            remove_tree_at(parent.get(), path.filename().string());
    } catch (const std::exception&) {
        // Out of memory: what stays is swept by a later run.
    }
}

} // namespace

namespace run_files {

void add(const fs::path& path, unique_fd lock)
{
    {
        // Checked under the list's lock: a stop sets the flag before it takes the list, so a path
        // is either on the list it discards or removed here.
        std::lock_guard guard(list_mutex);
        if (!stopping) {
            std::erase_if(entries, [](const entry_t& entry) { return is_gone(entry.path); });
            entries.push_back({ path, std::move(lock) });
            return;
        }
    }
    remove_path(path);
    block_for_good();
}

void forget(const fs::path& path) noexcept
{
    std::lock_guard guard(list_mutex);
    std::erase_if(entries, [&](const entry_t& entry) { return entry.path == path; });
}

void discard() noexcept
{
    std::vector<entry_t> taken;
    {
        std::lock_guard guard(list_mutex);
        taken.swap(entries);
    }
    // Latest first: a file made inside a folder of the list goes before the folder.
    for (auto entry = taken.rbegin(); entry != taken.rend(); ++entry)
        remove_path(entry->path);
}

commit_t::commit_t()
{
    commit_mutex.lock();
}

commit_t::~commit_t()
{
    commit_mutex.unlock();
}

void discard_for_stop() noexcept
{
    stopping = true;
    commit_mutex.lock();
    discard();
}

void wait_for_stop() noexcept
{
    if (stopping)
        block_for_good();
}

} // namespace run_files
