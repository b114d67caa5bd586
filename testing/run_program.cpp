/*
 * Spawns a built program with posix_spawn, with its standard output and error sent to out.txt and
 * err.txt under scratch. It waits for the program to end, then reads both files back into the
 * result. test_program_folder finds the running binary's folder through /proc/self/exe.
 */
#include "testing/run_program.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>

extern char** environ;

namespace {

std::string file_text(const std::filesystem::path& file)
{
    std::ifstream input(file);
    return { std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>() };
}

} // namespace

std::filesystem::path test_program_folder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

run_result run_program(
    const std::filesystem::path& program, std::vector<std::string> arguments, const std::filesystem::path& scratch)
{
    auto const out_file = scratch / "out.txt";
    auto const err_file = scratch / "err.txt";
    // The program path becomes argv[0]; argv points into the strings of arguments, so arguments
    // must stay alive until posix_spawn has returned.
    arguments.insert(arguments.begin(), program.string());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The files are opened in the child with O_TRUNC, so output left by an earlier run in the same
    // scratch folder is overwritten.
    posix_spawn_file_actions_addopen(&actions, 1, out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = 0;
    int const spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    run_result result;
    EXPECT_EQ(spawned, 0) << program;
    if (spawned != 0)
        return result;
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal leaves exit_code at -1, the same value a failed spawn returns.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = file_text(out_file);
    result.err = file_text(err_file);
    return result;
}
