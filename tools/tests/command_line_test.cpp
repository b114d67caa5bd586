// Every program we ship answers --help and --version on standard output with exit code 0, and
// refuses a command line it cannot use with the reason on standard error and exit code 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/temp_registry.h"

namespace {

struct program_case {
    const char* name;
    std::vector<std::string> wrong_command_line; // empty: the program refuses none
    const char* reason;
};

const program_case programs[] = {
    { "brimdisp", { "--frobnicate" }, "unknown option --frobnicate" },
    { "brimprofile", { "frobnicate", "x.quorvik" }, "unknown command 'frobnicate'" },
    { "brimreg", { "frobnicate" }, "unknown command 'frobnicate'" },
    { "brimsvr", { "--frobnicate" }, "unknown option --frobnicate" },
    { "brimtlb", { "frobnicate", "x" }, "unknown command 'frobnicate'" },
    { "chartview", { "--frobnicate" }, "unknown option --frobnicate" },
    // quorvik accepts and ignores options it does not know.
    { "quorvik", {}, nullptr },
};

class command_line_test : public ::testing::Test {
protected:
    run_result run(const char* program, std::vector<std::string> arguments)
    {
        return run_program(test_program_folder() / program, std::move(arguments), scratch.path().parent_path());
    }

    temp_registry scratch; // nothing may touch the user's store; its folder takes the output
};

TEST_F(command_line_test, help_and_version_answer_on_standard_output)
{
    for (auto const& program : programs) {
        std::string const name = program.name;
        auto const help = run(program.name, { "--help" });
        EXPECT_EQ(help.exit_code, 0) << name << "\n" << help.err;
        EXPECT_TRUE(help.out.starts_with("usage: " + name)) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << name;
        EXPECT_EQ(help.err, "") << name;

        auto const version = run(program.name, { "--version" });
        EXPECT_EQ(version.exit_code, 0) << name << "\n" << version.err;
        // The version is the project's, as CMake knows it.
        EXPECT_EQ(version.out, name + " (Brimvale Analyzer) " BRIMVALE_PROJECT_VERSION "\n");
        EXPECT_EQ(version.err, "") << name;
    }
}

TEST_F(command_line_test, a_wrong_command_line_gives_its_reason_and_exit_code_2)
{
    for (auto const& program : programs) {
        if (program.wrong_command_line.empty())
            continue;
        std::string const name = program.name;
        auto const result = run(program.name, program.wrong_command_line);
        EXPECT_EQ(result.exit_code, 2) << name;
        EXPECT_TRUE(result.err.starts_with(name + ": " + program.reason + "\nusage: " + name)) << result.err;
        EXPECT_EQ(result.out, "") << name;
    }
}

} // namespace
