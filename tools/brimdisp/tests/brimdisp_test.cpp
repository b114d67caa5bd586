// The dispatch client end to end: the program creates a registered class and runs statements
// through the registered type library.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "common/utf.h"
#include "platform/com_ptr.h"
#include "platform/registry_key.h"
#include "platform/typeinfo.h"
#include "reportcfg/classes.h"
#include "testing/temp_registry.h"

namespace {

// status is the client's exit code, or -1 when it could not be started or did not exit normally.
struct outcome {
    int status;
    std::string output; // standard output and standard error together
};

// The arguments go into a shell command as they are, so each statement carries its own shell
// quoting, as the single quotes in the tests do. The output is read through the pipe in pieces of
// up to 511 characters until end of file.
outcome run_client(const std::string& arguments)
{
    // The client is built beside this test program.
    auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "brimdisp";
    // "2>&1" sends error messages into the same pipe, so the failure cases can find their message
    // in output.
    std::string command = program.string() + " " + arguments + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return { -1, "cannot start " + command };
    std::string output;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe))
        output += buffer;
    // pclose waits for the client and returns its wait status, which WIFEXITED and WEXITSTATUS
    // reduce to an exit code.
    int status = pclose(pipe);
    return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, output };
}

class brimdisp_test : public ::testing::Test {
protected:
    // The registry member below is built before this body runs, so the type library is registered
    // inside the temporary registry. If loading fails, registration is skipped, but the EXPECT has
    // already failed the test.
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

// The class identifier is quoted against the shell, and its trailing blank lets statements be
// appended directly.
const std::string time_range = "'{87A1044C-5320-49ED-84F8-73DFBE459715}' ";

TEST_F(brimdisp_test, runs_statements_by_name)
{
    // Member names are matched whatever their case, as "Id" and "END" show, and quoted "7" is
    // taken for id. Only id, END and $r print, which gives the three lines expected.
    auto result = run_client(time_range + "'Id = \"7\"' 'id' 'end = 45000.5' 'END' 'calculate()' 'set r = id' '$r'");
    EXPECT_EQ(result.status, 0) << result.output;
    // Dates print as dates: day 45000 is 15 March 2023.
    EXPECT_EQ(result.output, "7\n2023-03-15T12:00:00\n7\n");
}

TEST_F(brimdisp_test, dates_print_in_iso_8601_and_special_dates_in_words)
{
    // 0.25 day prints as 06:00:00, and 0.0000125 day is 1.08 s, printed to milliseconds. After
    // calculate() with id 1, start and end print in words, and -657435 prints "invalid date".
    auto result = run_client(time_range
        + "'start = 45000.25' 'start' 'end = 45000.0000125' 'end' 'id = 1' "
          "'calculate()' 'start' 'end' 'start = -657435' 'start'");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "2023-03-15T06:00:00\n2023-03-15T00:00:01.080\n-infinity\n+infinity\ninvalid date\n");
}

TEST_F(brimdisp_test, classes_are_found_by_name_through_the_type_library_and_by_prog_id)
{
    // TimeRange is found through the type library both bare and quoted in another case. The fresh
    // object u prints its id of 0, while the profile's time range reads back the 8 put on t.
    auto by_name = run_client("Profiles 'set p = add(\"Weekly\")' 'set t = new TimeRange' 't.id = 8' "
                              "'p.time_range = t' 'item(\"Weekly\").time_range.id' 'set u = new \"timerange\"' 'u.id'");
    EXPECT_EQ(by_name.status, 0) << by_name.output;
    EXPECT_EQ(by_name.output, "8\n0\n");

    // A prog id key in the temporary registry maps the name to the time range's class identifier,
    // which the client then accepts as its class argument.
    registry_key_t::create(HKEY_CLASSES_ROOT, "Brimvale.TimeRange\\CLSID")
        .write_string("", "{87A1044C-5320-49ED-84F8-73DFBE459715}");
    auto by_prog_id = run_client("Brimvale.TimeRange 'id = 3' 'id'");
    EXPECT_EQ(by_prog_id.status, 0) << by_prog_id.output;
    EXPECT_EQ(by_prog_id.output, "3\n");
}

TEST_F(brimdisp_test, the_first_failure_ends_the_run_and_says_why_in_words)
{
    struct failure_case {
        std::string arguments;
        int status;
        const char* message;
    };
    // Exit status 1 means a failing statement or class, and 2 a command line that cannot be used.
    // "line N" counts statements from 1 after the class. Later statements such as the trailing
    // 'id' must not run.
    const failure_case cases[] = {
        { time_range + "'id = \"many\"' 'id'", 1, "line 1: id = \"many\": id: argument 1 does not fit (0x80020005)" },
        { time_range + "'id' 'colour' 'id'", 1, "line 2: colour: unknown member colour of ITimeRange (0x80020006)" },
        { time_range + "'calculate(1)'", 1,
            "line 1: calculate(1): wrong number of arguments for calculate: 1 given, it takes 0 (0x8002000e)" },
        { "Profiles 'add()'", 1, "line 1: add(): wrong number of arguments for add: 0 given, it takes 1 (name)" },
        { "Profiles 'count = 3'", 1, "line 1: count = 3: count is a read-only property (0x80020003)" },
        { "Profiles 'item(0)'", 1, "line 1: item(0): no item at that position [Profiles.item] (0x80004005)" },
        { time_range + "'id(' 'id'", 1, "line 1: id(: expected a value" },
        { time_range + "'calculate() = 1'", 1, "only a property can be assigned" },
        { time_range + "'save \"/tmp/x\"'", 1, "cannot be loaded from or saved to a file" },
        { time_range + "'set u = new \"{bad}\"'", 1, "line 1: set u = new \"{bad}\": not a class identifier: {bad}" },
        { "'{87A10450-5320-49ED-84F8-73DFBE459715}' 'id'", 1,
            "brimdisp: cannot create {87A10450-5320-49ED-84F8-73DFBE459715}: class "
            "{87A10450-5320-49ED-84F8-73DFBE459715} is not registered (register the library that holds it with: "
            "brimsvr LIBRARY.so)\n" },
        { "Gadget 'id'", 1, "brimdisp: no class named Gadget: " },
        { "", 2, "brimdisp: no class given\nusage: brimdisp CLASS" },
        { "-x Profiles", 2, "brimdisp: unknown option -x\nusage: brimdisp CLASS" },
    };
    for (const auto& c : cases) {
        auto result = run_client(c.arguments);
        EXPECT_EQ(result.status, c.status) << c.arguments << "\n" << result.output;
        // The message is looked for as a substring, so a case may give only the part of it that
        // matters.
        EXPECT_NE(result.output.find(c.message), std::string::npos) << c.arguments << "\n" << result.output;
    }
}

TEST_F(brimdisp_test, the_manual_page_names_every_option_of_the_help)
{
    auto help = run_client("--help");
    EXPECT_EQ(help.status, 0);
    std::ifstream page(source_path("doc/man/brimdisp.1"));
    ASSERT_TRUE(page) << "doc/man/brimdisp.1";
    std::string manual { std::istreambuf_iterator<char>(page), std::istreambuf_iterator<char>() };
    // An option line of the help: two blanks, then the option.
    std::istringstream lines(help.output);
    int options = 0;
    for (std::string line; std::getline(lines, line);) {
        // An option line is one that starts with two blanks and a dash. The option runs up to the
        // next blank, so a line "  --help  show..." gives "--help".
        if (!line.starts_with("  -"))
            continue;
        auto option = line.substr(2, line.find(' ', 2) - 2);
        std::string in_roff;
        // In roff a hyphen is written "\-", so "--help" is looked for in the page as "\-\-help".
        for (char c : option)
            in_roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(manual.find(in_roff), std::string::npos) << option << " is not in brimdisp.1";
        ++options;
    }
    // At least two option lines must be found, so a help text with no lines in this form fails
    // instead of passing with nothing checked.
    EXPECT_GE(options, 2);
}

} // namespace
