// The dispatch client end to end: the program creates a registered class and runs statements
// through the registered type library.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "common/utf.h"
#include "platform/com_ptr.h"
#include "platform/typeinfo.h"
#include "reportcfg/classes.h"
#include "testing/temp_registry.h"

namespace {

struct outcome {
    int status;
    std::string output; // standard output and standard error together
};

outcome run_client(const std::string& arguments)
{
    // The client is built beside this test program.
    auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "brimdisp";
    std::string command = program.string() + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return { -1, "cannot start " + command };
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    int status = pclose(pipe);
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, output };
}

class brimdisp_test : public ::testing::Test {
protected:
    brimdisp_test()
    {
        std::string file = source_path("root/QuorvikLib.tlb.txt").string();
        com_ptr<ITypeLib> library;
        EXPECT_EQ(LoadTypeLib(to_utf16(file).c_str(), library.put()), S_OK);
        if (library) {
            EXPECT_EQ(RegisterTypeLib(library.get(), to_utf16(file).c_str(), nullptr), S_OK);
        }
    }

    temp_registry registry { "libreportcfg.so" };
};

const std::string time_range = "'{87A1044C-5320-49ED-84F8-73DFBE459715}' ";

TEST_F(brimdisp_test, runs_statements_by_name)
{
    auto result = run_client(time_range + "'Id = \"7\"' 'id' 'end = 45000.5' 'END' 'calculate()' 'set r = id' '$r'");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "7\n45000.5\n7\n");
}

TEST_F(brimdisp_test, new_objects_become_values_of_other_objects)
{
    auto result = run_client("'{CD543417-83A2-4DF0-A785-D39DECC31EA6}' 'set p = add(\"Weekly\")' "
                             "'set t = new \"{87A1044C-5320-49ED-84F8-73DFBE459715}\"' 't.id = 8' "
                             "'p.time_range = t' 'item(\"Weekly\").time_range.id' 'set u = new \"{bad}\"'");
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_EQ(result.output.substr(0, 2), "8\n") << result.output;
    EXPECT_NE(result.output.find("not a class identifier: {bad}"), std::string::npos) << result.output;
}

TEST_F(brimdisp_test, the_first_failure_ends_the_run)
{
    struct failure_case {
        std::string arguments;
        int status;
        const char* message;
    };
    const failure_case cases[] = {
        { time_range + "'id = \"many\"' 'id'", 1, "id = \"many\": id: argument 1 does not fit (0x80020005)" },
        { time_range + "'colour' 'id'", 1, "colour: no operation named colour (0x80020006)" },
        { time_range + "'id(' 'id'", 1, "id(: expected a value" },
        { time_range + "'calculate() = 1'", 1, "only a property can be assigned" },
        { time_range + "'save \"/tmp/x\"'", 1, "cannot be loaded from or saved to a file" },
        { "'{87A10450-5320-49ED-84F8-73DFBE459715}' 'id'", 1, "cannot create" },
        { "'not a class'", 2, "usage: brimdisp" },
    };
    for (const auto& c : cases) {
        auto result = run_client(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments << "\n" << result.output;
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.arguments << "\n" << result.output;
    }
}

} // namespace
