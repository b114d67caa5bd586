// brimreg run as a program against a private registry store.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry_key.h"
#include "testing/run_program.h"
#include "testing/temp_registry.h"

namespace {

class brimreg_test : public ::testing::Test {
protected:
    // Runs brimreg with `arguments`, each one token, and collects what it printed.
    run_result brimreg(std::vector<std::string> arguments)
    {
        return run_program(test_program_folder() / "brimreg", std::move(arguments), registry.path().parent_path());
    }

    temp_registry registry;
};

// Reads a value back in this process under HKEY_LOCAL_MACHINE, not through brimreg, and checks its
// type; an empty name reads the key's default value.
std::vector<BYTE> stored(const char* sub_key, const char* name, DWORD expected_type)
{
    auto value = registry_key_t::open(HKEY_LOCAL_MACHINE, sub_key).read_value(name);
    EXPECT_EQ(value.type, expected_type) << name;
    return value.data;
}

TEST_F(brimreg_test, add_query_and_delete_keys_and_values)
{
    std::string const key = "HKLM\\Software\\Brimvale Analyzer";
    // Without -t a value is stored as REG_SZ, as the check on RootDirectory below shows.
    EXPECT_EQ(brimreg({ "add", key, "-v", "RootDirectory", "-d", "/opt/brimvale analyzer" }).exit_code, 0);
    EXPECT_EQ(brimreg({ "add", key, "-v", "Expand", "-t", "REG_EXPAND_SZ", "-d", "%HOME%/x" }).exit_code, 0);
    EXPECT_EQ(
        brimreg({ "add", key + "\\GenerationDoneDialog", "-v", "result", "-t", "reg_dword", "-d", "0x10" }).exit_code,
        0);
    // A REG_DWORD without -d is stored as 0.
    EXPECT_EQ(brimreg({ "add", key + "\\GenerationDoneDialog", "-v", "disabled", "-t", "REG_DWORD" }).exit_code, 0);
    // This uses the long root name and no -v, so the hex text "00ff7A" becomes the key's default
    // value, bytes 00 FF 7A.
    EXPECT_EQ(
        brimreg({ "add", "HKEY_LOCAL_MACHINE\\Software\\Brimvale Analyzer\\Blob", "-t", "REG_BINARY", "-d", "00ff7A" })
            .exit_code,
        0);
    // A lowercase short root and no value: only the key is made, which open_if_exists checks
    // below.
    EXPECT_EQ(brimreg({ "add", "hkcu\\Software\\Empty" }).exit_code, 0);

    // What the program wrote is what the registry calls read.
    std::string const root = "/opt/brimvale analyzer";
    // A REG_SZ is stored with its terminating NUL, hence size() + 1 bytes.
    EXPECT_EQ(stored("Software\\Brimvale Analyzer", "RootDirectory", REG_SZ),
        std::vector<BYTE>(root.c_str(), root.c_str() + root.size() + 1));
    EXPECT_EQ(stored("Software\\Brimvale Analyzer\\GenerationDoneDialog", "result", REG_DWORD),
        (std::vector<BYTE> { 0x10, 0, 0, 0 }));
    EXPECT_EQ(stored("Software\\Brimvale Analyzer\\GenerationDoneDialog", "disabled", REG_DWORD),
        (std::vector<BYTE> { 0, 0, 0, 0 }));
    EXPECT_EQ(stored("Software\\Brimvale Analyzer\\Blob", "", REG_BINARY), (std::vector<BYTE> { 0x00, 0xFF, 0x7A }));
    EXPECT_TRUE(registry_key_t::open_if_exists(HKEY_CURRENT_USER, "Software\\Empty"));

    // The value name is matched in any case but printed as stored.
    auto const one = brimreg({ "query", key, "-v", "rootdirectory" });
    EXPECT_EQ(one.exit_code, 0) << one.err;
    EXPECT_EQ(one.out,
        "HKEY_LOCAL_MACHINE\\Software\\Brimvale Analyzer\n"
        "    RootDirectory    REG_SZ    /opt/brimvale analyzer\n");
    auto const listed = brimreg({ "query", key });
    // Without -s, sub-keys are named after a blank line but their values are not shown; values and
    // sub-keys are expected in name order.
    EXPECT_EQ(listed.out,
        "HKEY_LOCAL_MACHINE\\Software\\Brimvale Analyzer\n"
        "    Expand    REG_EXPAND_SZ    %HOME%/x\n"
        "    RootDirectory    REG_SZ    /opt/brimvale analyzer\n"
        "\nHKEY_LOCAL_MACHINE\\Software\\Brimvale Analyzer\\Blob\n"
        "\nHKEY_LOCAL_MACHINE\\Software\\Brimvale Analyzer\\GenerationDoneDialog\n");
    // The trailing backslash is trimmed; -s also prints the values of sub-keys, the default value
    // as (Default), binary data as uppercase hex and a REG_DWORD as 0x hex.
    auto const tree = brimreg({ "query", key + "\\", "-s" });
    EXPECT_EQ(tree.out,
        "HKEY_LOCAL_MACHINE\\Software\\Brimvale Analyzer\n"
        "    Expand    REG_EXPAND_SZ    %HOME%/x\n"
        "    RootDirectory    REG_SZ    /opt/brimvale analyzer\n"
        "\nHKEY_LOCAL_MACHINE\\Software\\Brimvale Analyzer\\Blob\n"
        "    (Default)    REG_BINARY    00FF7A\n"
        "\nHKEY_LOCAL_MACHINE\\Software\\Brimvale Analyzer\\GenerationDoneDialog\n"
        "    disabled    REG_DWORD    0x0\n"
        "    result    REG_DWORD    0x10\n");

    EXPECT_EQ(brimreg({ "delete", key, "-v", "Expand" }).exit_code, 0);
    EXPECT_EQ(brimreg({ "query", key, "-v", "Expand" }).exit_code, 1);
    // Deleting a key named in another case removes it with everything below it, so the query that
    // follows fails with exit 1 and prints only an error.
    EXPECT_EQ(brimreg({ "delete", "HKLM\\software" }).exit_code, 0);
    auto const gone = brimreg({ "query", key });
    EXPECT_EQ(gone.exit_code, 1);
    EXPECT_EQ(gone.out, "");
    // A store failure names the key and gives the Windows error code, with the system's text on a
    // line of its own.
    EXPECT_EQ(gone.err,
        "brimreg: cannot open HKEY_LOCAL_MACHINE\\Software\\Brimvale Analyzer: win32 error 2\n"
        "The system cannot find the file specified.\n");
    // Deleting a value that does not exist is a failure too, not a silent success.
    auto const missing_value = brimreg({ "delete", "HKCU\\Software\\Empty", "-v", "absent" });
    EXPECT_EQ(missing_value.exit_code, 1);
    EXPECT_NE(missing_value.err.find("cannot delete value \"absent\" of HKEY_CURRENT_USER\\Software\\Empty: win32 "
                                     "error 2\n"),
        std::string::npos)
        << missing_value.err;
}

// A store named in a folder that does not exist is not made there: the write fails and says
// which folder is missing.
TEST_F(brimreg_test, a_store_in_a_missing_folder_is_refused_naming_the_folder)
{
    auto const missing = registry.path().parent_path() / "nonexistent";
    setenv("BRIMVALE_REGISTRY", (missing / "x.db").c_str(), 1);
    auto const result = brimreg({ "add", "HKCU\\Software\\Test", "-v", "a", "-d", "b" });
    // BRIMVALE_REGISTRY is set back right after the run, so later runs use the fixture's store
    // again.
    setenv("BRIMVALE_REGISTRY", registry.path().c_str(), 1);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("win32 error 3"), std::string::npos) << result.err;
    // Beside the Windows error code, the message names both the missing folder and the store file.
    EXPECT_NE(result.err.find("the folder " + missing.string() + " of the registry store " + (missing / "x.db").string()
                  + " does not exist"),
        std::string::npos)
        << result.err;
    // The failed write leaves no folder behind.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(brimreg_test, command_lines_it_cannot_use_are_refused_before_any_change)
{
    struct refused_case {
        std::vector<std::string> arguments;
        const char* message;
    };
    // Each case must fail with exit 2, its reason and the usage text; 4294967296 is one above the
    // REG_DWORD limit, "abc" has an odd length and "zz" is even but not hex.
    refused_case const cases[] = {
        { {}, "no command given" },
        { { "list", "HKLM\\Software" }, "unknown command 'list'" },
        { { "query" }, "no key given" },
        { { "query", "HKU\\Software" }, "does not begin with HKLM, HKCU or HKCR" },
        { { "query", "HKLM\\Software", "-d", "x" }, "unknown option -d for query" },
        { { "add", "HKLM\\Software\\New", "-v" }, "option -v needs a value" },
        { { "add", "HKLM\\Software\\New", "-v", "a", "-v", "b" }, "option -v given twice" },
        { { "add", "HKLM\\Software\\New", "-t", "REG_MULTI_SZ" }, "unknown value type 'REG_MULTI_SZ'" },
        { { "add", "HKLM\\Software\\New", "-t", "REG_DWORD", "-d", "4294967296" }, "is no REG_DWORD number" },
        { { "add", "HKLM\\Software\\New", "-t", "REG_DWORD", "-d", "12x" }, "is no REG_DWORD number" },
        { { "add", "HKLM\\Software\\New", "-t", "REG_BINARY", "-d", "abc" }, "needs pairs of hex digits" },
        { { "add", "HKLM\\Software\\New", "-t", "REG_BINARY", "-d", "zz" }, "no hex digit" },
        { { "add", "HKLM\\Software\\New", "extra" }, "unexpected argument 'extra'" },
        { { "delete", "HKLM" }, "a root key cannot be deleted" },
    };
    for (auto const& c : cases) {
        auto const result = brimreg(c.arguments);
        EXPECT_EQ(result.exit_code, 2) << c.message;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("usage: brimreg query KEY"), std::string::npos) << c.message;
    }
    // The store file still not existing shows that no refused case wrote to it.
    EXPECT_FALSE(std::filesystem::exists(registry.path())) << "a refused command changed the store";
}

} // namespace
