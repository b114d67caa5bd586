#include "support/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "common/run_files.h"

namespace {

int stop_pipe[2] { -1, -1 };

// Only what is safe inside a signal handler: one write to the pipe.
void pass_on(int signal)
{
    const int saved_errno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t written = ::write(stop_pipe[1], &number, 1);
    errno = saved_errno;
}

void stop_when_signalled()
{
    unsigned char number = 0;
    while (::read(stop_pipe[0], &number, 1) != 1)
        if (errno != EINTR)
            return; // no signal can arrive any more
    run_files::discard_for_stop();
    const std::string line = std::string("quorvik: stopped by ") + (number == SIGINT ? "SIGINT" : "SIGTERM") + "\n";
    [[maybe_unused]] ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
    ::_exit(128 + number);
}

} // namespace

void handle_stop_signals()
{
    if (::pipe2(stop_pipe, O_CLOEXEC) != 0)
        return; // the default handling stays: the next run sweeps what this one leaves
    std::thread(stop_when_signalled).detach();
    struct sigaction action { };
    action.sa_handler = pass_on;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}
