// The private temporary folder and the scratch folder, under a temporary folder of the test's own.
#include "platform/shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

mode_t mode_of(const fs::path& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Points XDG_RUNTIME_DIR and TMPDIR at a fresh folder of the test's own, restored afterwards.
class shell_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/shell_test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        save("XDG_RUNTIME_DIR", saved_runtime);
        save("TMPDIR", saved_tmpdir);
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("TMPDIR", root.c_str(), 1);
    }
    void TearDown() override
    {
        restore("XDG_RUNTIME_DIR", saved_runtime);
        restore("TMPDIR", saved_tmpdir);
        fs::remove_all(root);
    }

    fs::path root;

private:
    static void save(const char* name, std::optional<std::string>& into)
    {
        if (const char* value = std::getenv(name))
            into = value;
    }
    static void restore(const char* name, const std::optional<std::string>& value)
    {
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    std::optional<std::string> saved_runtime;
    std::optional<std::string> saved_tmpdir;
};

TEST_F(shell_test, temp_folder_is_private_to_the_user)
{
    fs::path expected = root / ("brimvale-" + std::to_string(::geteuid()));
    EXPECT_EQ(brimvale::temp_folder(), expected);
    EXPECT_EQ(mode_of(expected), 0700u);
    EXPECT_EQ(brimvale::scratch_folder(), expected / "quorvik.tmp");
    EXPECT_EQ(mode_of(expected / "quorvik.tmp"), 0700u);
}

TEST_F(shell_test, runtime_folder_wins_when_set)
{
    ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    EXPECT_EQ(brimvale::scratch_folder(), root / "quorvik.tmp");
}

TEST_F(shell_test, refuses_a_link_or_a_file_in_place_of_the_folder)
{
    fs::path expected = root / ("brimvale-" + std::to_string(::geteuid()));
    fs::create_directory(root / "elsewhere");
    fs::create_directory_symlink(root / "elsewhere", expected);
    EXPECT_THROW(brimvale::temp_folder(), fs::filesystem_error);
    fs::remove(expected);
    fs::create_directory(expected);
    { std::ofstream(expected / "quorvik.tmp") << "x"; }
    EXPECT_THROW(brimvale::scratch_folder(), fs::filesystem_error);
}

TEST_F(shell_test, each_run_gets_a_folder_of_its_own)
{
    fs::path first = brimvale::make_run_folder();
    fs::path second = brimvale::make_run_folder();
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), brimvale::scratch_folder());
    EXPECT_TRUE(first.filename().string().starts_with("run-"));
    EXPECT_TRUE(fs::is_directory(first));
    EXPECT_EQ(mode_of(first), 0700u);
}

} // namespace
