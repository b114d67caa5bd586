// brimsvr run as a program on a probe component library, against a private registry store.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "testing/temp_registry.h"

extern char** environ;

namespace {

struct run_result {
    int exit_code { -1 };
    std::string out;
    std::string err;
};

std::string file_text(const std::filesystem::path& file)
{
    std::ifstream input(file);
    return { std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>() };
}

// Programs are built into the same folder as this test, libraries into ../lib beside it.
std::filesystem::path bin_folder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

class brimsvr_test : public ::testing::Test {
protected:
    run_result brimsvr(std::vector<std::string> arguments)
    {
        auto const program = bin_folder() / "brimsvr";
        auto const out_file = registry.path().parent_path() / "out.txt";
        auto const err_file = registry.path().parent_path() / "err.txt";
        arguments.insert(arguments.begin(), program.string());
        std::vector<char*> argv;
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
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
        result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.out = file_text(out_file);
        result.err = file_text(err_file);
        return result;
    }

    bool probe_registered() const
    {
        DWORD value = 0;
        DWORD size = sizeof value;
        return RegGetValueA(
                   HKEY_CURRENT_USER, "Software\\BrimsvrProbe", "Registered", RRF_RT_REG_DWORD, nullptr, &value, &size)
            == ERROR_SUCCESS
            && value == 1;
    }

    temp_registry registry;
    std::string const probe = (bin_folder() / ".." / "lib" / "libbrimsvr_probe.so").lexically_normal().string();
};

TEST_F(brimsvr_test, registers_and_unregisters_a_library)
{
    auto const registered = brimsvr({ probe });
    EXPECT_EQ(registered.exit_code, 0) << registered.err;
    EXPECT_EQ(registered.out, "DllRegisterServer in " + probe + " succeeded: 0x00000000\n");
    EXPECT_TRUE(probe_registered());

    auto const unregistered = brimsvr({ "-u", probe });
    EXPECT_EQ(unregistered.exit_code, 0) << unregistered.err;
    EXPECT_EQ(unregistered.out, "DllUnregisterServer in " + probe + " succeeded: 0x00000000\n");
    EXPECT_FALSE(probe_registered());
}

TEST_F(brimsvr_test, failures_give_a_message_and_a_nonzero_exit)
{
    setenv("BRIMSVR_PROBE_FAIL", "1", 1);
    auto const failed = brimsvr({ probe });
    unsetenv("BRIMSVR_PROBE_FAIL");
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.err, "brimsvr: DllRegisterServer in " + probe + " failed: 0x80004005\n");
    EXPECT_EQ(failed.out, "");

    auto const missing = (registry.path().parent_path() / "libmissing.so").string();
    auto const not_a_library = (registry.path().parent_path() / "text.so").string();
    std::ofstream(not_a_library) << "not a library";
    auto const platform = (bin_folder() / ".." / "lib" / "libplatform.so").lexically_normal().string();
    struct failure_case {
        std::vector<std::string> arguments;
        int exit_code;
        std::string message;
    };
    failure_case const cases[] = {
        { { missing }, 3, "brimsvr: cannot load " + missing + ": no such library file\n" },
        { { platform }, 3, "brimsvr: " + platform + " has no entry point DllRegisterServer\n" },
        { { not_a_library }, 3, "brimsvr: cannot load " + not_a_library + ": " },
        { {}, 2, "usage: brimsvr [-u] LIBRARY.so" },
        { { "-x", probe }, 2, "usage: brimsvr [-u] LIBRARY.so" },
        { { probe, probe }, 2, "usage: brimsvr [-u] LIBRARY.so" },
    };
    for (auto const& c : cases) {
        auto const result = brimsvr(c.arguments);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.message;
        EXPECT_TRUE(result.err.starts_with(c.message)) << result.err;
    }
    EXPECT_FALSE(probe_registered());
}

} // namespace
