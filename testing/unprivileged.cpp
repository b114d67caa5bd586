/*
 * Forks a child that switches to gid and uid 65534 when running as root, runs body, and writes its
 * codes as raw int32 values through a pipe for the parent to read back.
 */
#include "testing/unprivileged.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

std::vector<std::int32_t> in_unprivileged_child(const std::function<std::vector<std::int32_t>()>& body)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    pid_t const child = fork();
    if (child == 0) {
        close(channel[0]);
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            _exit(2);
        auto const codes = body();
        auto const bytes = static_cast<ssize_t>(codes.size() * sizeof(std::int32_t));
        _exit(write(channel[1], codes.data(), codes.size() * sizeof(std::int32_t)) == bytes ? 0 : 1);
    }
    close(channel[1]);
    std::vector<std::int32_t> codes;
    std::int32_t code = 0;
    // Reading stops at end of file, once the child exits; that happens only because the parent
    // closed its own write end first.
    while (read(channel[0], &code, sizeof code) == sizeof code)
        codes.push_back(code);
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child failed";
    return codes;
}
