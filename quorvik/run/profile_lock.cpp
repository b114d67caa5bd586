#include "run/profile_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "run/front_end.h"
#include "support/unattended.h"

namespace fs = std::filesystem;

namespace {

constexpr std::chrono::milliseconds wait_step { 100 }; // how often a waiting run tries the lock again

enum class attempt_t { locked, busy, unlockable };

// Tries once to lock the file that `file` names now. A save of the other run may have put a new
// file in its place since it was opened (saves replace the file), and a lock on the old one would
// guard nothing: then it is tried again on the new one.
attempt_t try_lock(const fs::path& file, unique_fd& locked)
{
    for (;;) {
        unique_fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd)
            return attempt_t::unlockable;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            return errno == EWOULDBLOCK ? attempt_t::busy : attempt_t::unlockable;
        struct stat opened {
        }, named {};
        if (::fstat(fd.get(), &opened) != 0 || ::stat(file.c_str(), &named) != 0)
            return attempt_t::unlockable;
        if (opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            locked = std::move(fd);
            return attempt_t::locked;
        }
    }
}

} // namespace

profile_lock_t::profile_lock_t(const fs::path& file)
{
    attempt_t attempt = try_lock(file, locked);
    if (attempt != attempt_t::busy)
        return;
    const std::string why = "the profile " + file.string() + " is already being run";
    if (is_unattended())
        throw std::runtime_error(why);

    const auto progress = front_end().make_progress();
    progress->begin(nullptr);
    progress->set_task("Waiting for the other run of this profile to end", 0);
    progress->set_sub_task(why);
    // The dialog goes with its object, whichever way this ends.
    while (try_lock(file, locked) == attempt_t::busy) {
        progress->set_sub_percent(0); // keeps the dialog alive; raises once cancelled
        std::this_thread::sleep_for(wait_step);
    }
}
