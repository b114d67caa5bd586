/*
 * Finds or makes the system user brimvale-other, but only when running as root. Runs a test body
 * in a forked child that first drops to that user's groups, gid and uid. The parent learns the
 * body's result only from the child's exit status.
 */
#include "testing/other_user.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace {

constexpr const char* user_name = "brimvale-other";

std::optional<other_user_t> look_up()
{
    if (const passwd* entry = ::getpwnam(user_name))
        return other_user_t { entry->pw_uid, entry->pw_gid };
    return std::nullopt;
}

} // namespace

std::optional<other_user_t> other_user(std::string& why)
{
    if (::geteuid() != 0) {
        why = "making a second user needs root; these tests run as uid " + std::to_string(::geteuid());
        return std::nullopt;
    }
    if (auto found = look_up())
        return found;
    // Two tests at once may both try; whichever makes it, the user is there afterwards.
    [[maybe_unused]] int status = std::system(
        "useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin brimvale-other "
        ">/dev/null 2>&1");
    // Success is judged by this second lookup and not by the status useradd returned.
    if (auto found = look_up())
        return found;
    why = std::string("the user ") + user_name + " could not be made (useradd failed)";
    return std::nullopt;
}

bool as_other_user(const other_user_t& user, const std::function<bool()>& body)
{
    pid_t const child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        // Groups go first, then gid, then uid: once setuid drops root, the other two calls would
        // no longer be permitted. Exit 2 marks a failed drop, which the parent counts as false
        // just like exit 1.
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0)
            ::_exit(2);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
