/*
 * Finds programs on PATH and runs them as child processes in a given folder, each with its
 * standard streams tied to /dev/null. Wall time runs from just before the spawn to the end of the
 * wait. Processor time and peak memory come from the resource usage that wait4 returns for the
 * child. run_peer builds the command line of one of two log analysers and hands it to
 * run_measured. Any run that cannot start or exits with a status other than 0 comes back empty,
 * with the reason in the note.
 */
#include "peers.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

extern char** environ;

bool on_path(const std::string& program)
{
    const char* path = std::getenv("PATH");
    // With PATH unset, the two usual system folders are searched.
    std::string_view rest = path ? path : "/usr/bin:/bin";
    while (!rest.empty()) {
        auto colon = rest.find(':');
        // An empty entry gives the bare program name, which is checked against the current folder.
        // With PATH "/a::/b" it tries /a/x, then x, then /b/x.
        std::filesystem::path candidate = std::filesystem::path(std::string(rest.substr(0, colon))) / program;
        if (::access(candidate.c_str(), X_OK) == 0)
            return true;
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    return false;
}

std::optional<process_run> run_measured(std::vector<std::string> arguments, const std::filesystem::path& folder,
    const std::vector<std::string>& environment, std::string& note)
{
    // The pointers refer into arguments, which is taken by value so its strings are writable and
    // live until the spawn is done.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    // The given entries come first, followed by every inherited one.
    std::vector<std::string> variables = environment;
    for (char** variable = environ; *variable; ++variable)
        variables.emplace_back(*variable);
    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    process_run run;
    clock_gettime(CLOCK_MONOTONIC, &run.started);
    pid_t child = 0;
    int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        note = "cannot be started";
        return std::nullopt;
    }
    int status = 0;
    struct rusage usage { };
    ::wait4(child, &status, 0, &usage);
    timespec ended {};
    clock_gettime(CLOCK_MONOTONIC, &ended);
    // A child ended by a signal has no exit status, so it is reported as -1.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        note = "failed (exit status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
        return std::nullopt;
    }
    // The nanosecond difference may be negative and the sum still comes out right. From 2.9 s to
    // 4.1 s it gives 2 + (-0.8) = 1.2 s.
    run.seconds = static_cast<double>(ended.tv_sec - run.started.tv_sec)
        + static_cast<double>(ended.tv_nsec - run.started.tv_nsec) / 1e9;
    run.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // ru_maxrss is in kilobytes on Linux, so 1024 of them make a megabyte.
    run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

std::vector<std::string> installed_peers()
{
    std::vector<std::string> names;
    for (const char* name : { "webalizer", "goaccess" })
        if (on_path(name))
            names.emplace_back(name);
    return names;
}

peer_run run_peer(const std::string& name, const std::filesystem::path& log, const std::filesystem::path& work)
{
    peer_run result { name, std::nullopt, {} };
    if (!on_path(name)) {
        result.note = "not installed";
        return result;
    }
    std::filesystem::create_directories(work);
    std::vector<std::string> arguments;
    // goaccess writes its report as a single HTML file in the work folder.
    if (name == "goaccess") {
        arguments = { "goaccess", log.string(), "--log-format=COMBINED", "--no-global-config", "--no-progress", "-o",
            (work / "goaccess.html").string() };
    } else {
        // A configuration of its own, so the system's (with its log and output folder) is not
        // read. -f counts lines out of time order too (the derived logs are not in order; without
        // it most of their lines would be skipped); -p keeps its state as a nightly run would.
        std::filesystem::path config = work / "webalizer.conf";
        std::ofstream(config) << "LogFile " << log.string() << "\nOutputDir " << work.string()
                              << "\nQuiet yes\nHistoryName " << (work / "history").string() << "\n";
        arguments
            = { "webalizer", "-c", config.string(), "-p", "-f", "-Q", "-F", "clf", "-o", work.string(), log.string() };
    }
    // The peer runs from the work folder and gets no extra environment.
    result.run = run_measured(arguments, work, {}, result.note);
    return result;
}
