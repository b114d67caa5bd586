// brimsvr run as a program on a probe component library, against a private registry store.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/registry_key.h"
#include "testing/run_program.h"
#include "testing/temp_registry.h"

namespace {

// Programs are built into the same folder as this test, libraries into ../lib beside it.
class brimsvr_test : public ::testing::Test {
protected:
    run_result brimsvr(std::vector<std::string> arguments)
    {
        return run_program(test_program_folder() / "brimsvr", std::move(arguments), registry.path().parent_path());
    }

    bool probe_registered() const
    {
        // True only while the probe's key exists with Registered equal to 1; unregistering deletes
        // the key, so it turns false.
        auto key = registry_key_t::open_if_exists(HKEY_CURRENT_USER, "Software\\BrimsvrProbe");
        return key && key->has_value("Registered") && key->read_dword("Registered") == 1;
    }

    temp_registry registry;
    // The path is normalized once so that it matches, byte for byte, the library name brimsvr
    // echoes back in its messages.
    std::string const probe
        = (test_program_folder() / ".." / "lib" / "libbrimsvr_probe.so").lexically_normal().string();
};

TEST_F(brimsvr_test, registers_and_unregisters_a_library)
{
    auto const registered = brimsvr({ probe });
    EXPECT_EQ(registered.exit_code, 0) << registered.err;
    // S_OK is printed as 0x00000000.
    EXPECT_EQ(registered.out, "DllRegisterServer in " + probe + " succeeded: 0x00000000\n");
    EXPECT_TRUE(probe_registered());

    auto const unregistered = brimsvr({ "-u", probe });
    EXPECT_EQ(unregistered.exit_code, 0) << unregistered.err;
    EXPECT_EQ(unregistered.out, "DllUnregisterServer in " + probe + " succeeded: 0x00000000\n");
    EXPECT_FALSE(probe_registered());
}

TEST_F(brimsvr_test, failures_give_a_message_and_a_nonzero_exit)
{
    // The probe returns E_FAIL while BRIMSVR_PROBE_FAIL is set, printed as 0x80004005; the
    // variable is unset right after, so later runs register.
    setenv("BRIMSVR_PROBE_FAIL", "1", 1);
    auto const failed = brimsvr({ probe });
    unsetenv("BRIMSVR_PROBE_FAIL");
    EXPECT_EQ(failed.exit_code, 1);
    EXPECT_EQ(failed.err, "brimsvr: DllRegisterServer in " + probe + " failed: 0x80004005\n");
    EXPECT_EQ(failed.out, "");

    // A name with no file fails before loading; a text file named .so fails in dlopen; the
    // platform library loads but lacks the entry point.
    auto const missing = (registry.path().parent_path() / "libmissing.so").string();
    auto const not_a_library = (registry.path().parent_path() / "text.so").string();
    std::ofstream(not_a_library) << "not a library";
    auto const platform = (test_program_folder() / ".." / "lib" / "libbrimvale-platform.so").lexically_normal().string();
    struct failure_case {
        std::vector<std::string> arguments;
        int exit_code;
        std::string message;
    };
    // Messages are compared as prefixes, because the dlopen case ends with dlerror's text, which
    // is not fixed here.
    failure_case const cases[] = {
        { { missing }, 1, "brimsvr: cannot load " + missing + ": no such library file\n" },
        { { platform }, 1, "brimsvr: " + platform + " has no entry point DllRegisterServer\n" },
        { { not_a_library }, 1, "brimsvr: cannot load " + not_a_library + ": " },
        { {}, 2, "brimsvr: no library given\nusage: brimsvr [-u] LIBRARY.so\n" },
        { { "-x", probe }, 2, "brimsvr: unknown option -x\nusage: brimsvr [-u] LIBRARY.so\n" },
        { { "-u", "-u", probe }, 2, "brimsvr: option -u given twice\n" },
        { { probe, probe }, 2, "brimsvr: one library at a time: " + probe + "\n" },
    };
    for (auto const& c : cases) {
        auto const result = brimsvr(c.arguments);
        EXPECT_EQ(result.exit_code, c.exit_code) << c.message;
        EXPECT_TRUE(result.err.starts_with(c.message)) << result.err;
        // Nothing is printed on standard output for any failure.
        EXPECT_EQ(result.out, "") << c.message;
    }
    // Neither the failing registration nor any refused case left the probe registered.
    EXPECT_FALSE(probe_registered());
}

// Registration into a store named in a missing folder fails and says which folder is missing;
// no folder is made.
TEST_F(brimsvr_test, a_store_in_a_missing_folder_is_named_in_the_failure)
{
    auto const missing = registry.path().parent_path() / "nonexistent";
    auto const library = build_library("libreportcfg.so").string();
    setenv("BRIMVALE_REGISTRY", (missing / "x.db").c_str(), 1);
    auto const result = brimsvr({ library });
    // BRIMVALE_REGISTRY is set back right after the run, so the fixture's store is used again.
    setenv("BRIMVALE_REGISTRY", registry.path().c_str(), 1);
    EXPECT_EQ(result.exit_code, 1);
    // The component's failure code alone cannot name the folder, so brimsvr appends the store's
    // missing-folder text after it.
    EXPECT_NE(result.err.find("DllRegisterServer in " + library + " failed: 0x80004005: the folder " + missing.string()
                  + " of the registry store " + (missing / "x.db").string() + " does not exist"),
        std::string::npos)
        << result.err;
    // The failed registration makes no folder.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

} // namespace
