#include "peers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

extern char** environ;

namespace {

bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        auto colon = rest.find(':');
        std::filesystem::path candidate = std::filesystem::path(std::string(rest.substr(0, colon))) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return false;
}

// Runs the program with its output thrown away; the wall time, or none when it failed.
peer_run timed(const std::string& name, std::vector<std::string> arguments)
{
    peer_run run { name, std::nullopt, {} };
    if (!on_path(arguments[0])) {
        run.note = "not installed";
        return run;
    }
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.note = "cannot be started";
        return run;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        run.seconds = seconds;
    else
        run.note = "failed (exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
    return run;
}

} // namespace

std::vector<peer_run> run_peers(const std::filesystem::path& log, const std::filesystem::path& work)
{
    std::filesystem::create_directories(work / "webalizer");
    std::vector<peer_run> runs;
    runs.push_back(timed("goaccess",
        { "goaccess", log.string(), "--log-format=COMBINED", "--no-global-config", "--no-progress", "-o",
            (work / "goaccess.html").string() }));
    // A configuration of its own, so the system's (with its log and output folder) is not read.
    std::filesystem::path config = work / "webalizer.conf";
    std::ofstream(config) << "LogFile " << log.string() << "\nOutputDir " << (work / "webalizer").string()
                          << "\nIncremental no\nQuiet yes\nHistoryName " << (work / "webalizer/history").string()
                          << "\n";
    runs.push_back(timed("webalizer",
        { "webalizer", "-c", config.string(), "-i", "-Q", "-F", "clf", "-o", (work / "webalizer").string(),
            log.string() }));
    return runs;
}
