// The private temporary folder and the scratch folder, under a temporary folder of the test's own.
#include "platform/shell.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "testing/other_user.h"

namespace fs = std::filesystem;

namespace {

// lstat reports a symlink's own mode, not its target's. The mask keeps the permission bits plus
// setuid, setgid and sticky. On failure the test fails and the zeroed struct gives 0.
mode_t mode_of(const fs::path& path)
{
    struct stat info { };
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Points XDG_RUNTIME_DIR and TMPDIR at a fresh folder of the test's own, restored afterwards.
class shell_test : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array. root then
        // holds the created name.
        char pattern[] = "/tmp/shell_test-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        save("XDG_RUNTIME_DIR", saved_runtime);
        // XDG_RUNTIME_DIR is unset so that, unless a test sets it, folders are derived from
        // TMPDIR, which now points at root.
        save("TMPDIR", saved_tmpdir);
        ::unsetenv("XDG_RUNTIME_DIR");
        ::setenv("TMPDIR", root.c_str(), 1);
    }
    void TearDown() override
    {
        restore("XDG_RUNTIME_DIR", saved_runtime);
        restore("TMPDIR", saved_tmpdir);
        // remove_all also deletes whatever the code under test created beneath root.
        fs::remove_all(root);
    }

    fs::path root;

private:
    static void save(const char* name, std::optional<std::string>& into)
    {
        // An unset variable leaves the optional empty, so restore unsets it rather than setting an
        // empty string.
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
    // The expected folder is named after the effective uid and must be mode 0700, as must the
    // scratch folder under it.
    fs::path expected = root / ("brimvale-" + std::to_string(::geteuid()));
    EXPECT_EQ(brimvale::temp_folder(), expected);
    EXPECT_EQ(mode_of(expected), 0700u);
    EXPECT_EQ(brimvale::scratch_folder(), expected / "quorvik.tmp");
    EXPECT_EQ(mode_of(expected / "quorvik.tmp"), 0700u);
}

TEST_F(shell_test, runtime_folder_wins_when_set)
{
    ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
    // With the runtime folder set, the scratch folder sits directly in it, without the
    // brimvale-<uid> level.
    EXPECT_EQ(brimvale::scratch_folder(), root / "quorvik.tmp");
}

// Anyone can make <system temp>/brimvale-<uid> first; the run then goes on in the user's cache
// folder and the debug output says so. Nothing is made in a folder a planted link names.
TEST_F(shell_test, a_taken_shared_folder_gives_way_to_the_cache_folder)
{
    struct taken_case {
        const char* what;
        std::function<void(const fs::path&)> take;
    };
    std::vector<taken_case> cases {
        { "a link to another folder",
            [&](const fs::path& name) { fs::create_directory_symlink(root / "elsewhere", name); } },
        { "a file", [](const fs::path& name) { std::ofstream(name) << "x"; } },
    };
    std::string why;
    // If no other account is available, why explains the reason and that case is skipped with a
    // note.
    auto other = other_user(why);
    if (other)
        cases.push_back({ "a folder of another user", [&](const fs::path& name) {
                             fs::create_directory(name);
                             ASSERT_EQ(::chown(name.c_str(), other->uid, other->gid), 0);
                         } });
    else
        std::cout << "not tried with another user's folder: " << why << "\n";

    fs::create_directory(root / "elsewhere");
    const fs::path debug = root / "debug.txt";
    ::setenv("BRIMVALE_DEBUG", debug.c_str(), 1);
    // Each case gets its own tmpN and cacheN, so folders left by one case cannot satisfy the next.
    int index = 0;
    for (const auto& c : cases) {
        const fs::path system_temp = root / ("tmp" + std::to_string(index));
        const fs::path cache = root / ("cache" + std::to_string(index++));
        fs::create_directory(system_temp);
        ::setenv("TMPDIR", system_temp.c_str(), 1);
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        // This is exactly the name temp_folder would otherwise use, planted before the call.
        const fs::path taken = system_temp / ("brimvale-" + std::to_string(::geteuid()));
        c.take(taken);

        // The fallback is XDG_CACHE_HOME/brimvale, again 0700, with the scratch folder and run
        // folders beneath it.
        EXPECT_EQ(brimvale::temp_folder(), cache / "brimvale") << c.what;
        EXPECT_EQ(mode_of(cache / "brimvale"), 0700u) << c.what;
        EXPECT_EQ(brimvale::scratch_folder(), cache / "brimvale" / "quorvik.tmp") << c.what;
        const fs::path run = brimvale::make_run_folder();
        EXPECT_EQ(run.parent_path(), cache / "brimvale" / "quorvik.tmp") << c.what;
        std::ifstream said(debug);
        std::string text((std::istreambuf_iterator<char>(said)), std::istreambuf_iterator<char>());
        // The debug text must name the taken path followed by "refused (" and a reason, then name
        // the fallback on a line of its own.
        EXPECT_NE(text.find("temporary folder " + taken.string() + " refused ("), std::string::npos) << text;
        EXPECT_NE(text.find("using " + (cache / "brimvale").string() + " instead\n"), std::string::npos) << text;
    }
    // Checked after all cases: the link's target stays empty, so nothing was created through the
    // link.
    EXPECT_TRUE(fs::is_empty(root / "elsewhere")) << "nothing made where the link points";
    ::unsetenv("BRIMVALE_DEBUG");
    ::unsetenv("XDG_CACHE_HOME");
}

TEST_F(shell_test, refuses_a_file_in_place_of_the_scratch_folder)
{
    // The parent is valid: it has the right name and mode 0700 and belongs to the test user. Only
    // the scratch entry is wrong, being a regular file.
    fs::path expected = root / ("brimvale-" + std::to_string(::geteuid()));
    fs::create_directory(expected);
    fs::permissions(expected, fs::perms::owner_all, fs::perm_options::replace);
    {
        std::ofstream(expected / "quorvik.tmp") << "x";
    }
    // The file is neither used nor replaced; scratch_folder throws filesystem_error.
    EXPECT_THROW(brimvale::scratch_folder(), fs::filesystem_error);
}

TEST_F(shell_test, each_run_gets_a_folder_of_its_own)
{
    fs::path first = brimvale::make_run_folder();
    fs::path second = brimvale::make_run_folder();
    // Two calls from one process still give distinct folders, each directly in the scratch folder,
    // named run-... with mode 0700.
    EXPECT_NE(first, second);
    EXPECT_EQ(first.parent_path(), brimvale::scratch_folder());
    EXPECT_TRUE(first.filename().string().starts_with("run-"));
    EXPECT_TRUE(fs::is_directory(first));
    EXPECT_EQ(mode_of(first), 0700u);
}

} // namespace

namespace {

// A child process that makes a run folder, says where, and waits to be ended.
struct run_process {
    // Default values, -1 and an empty path, are what start_run returns if a pipe cannot be made.
    pid_t pid { -1 };
    fs::path folder;
    int hold { -1 }; // closing it lets the child end on its own
};

run_process start_run()
{
    // said carries the folder path from child to parent. hold is kept open by the parent only as
    // long as the child should live.
    int said[2], hold[2];
    if (::pipe(said) != 0 || ::pipe(hold) != 0)
        return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(said[0]);
        ::close(hold[1]);
        std::string path = brimvale::make_run_folder().string() + "\n";
        // On a short write the child exits with 1 and sends no newline, so the parent's read loop
        // ends at end of file with a partial or empty path.
        if (::write(said[1], path.data(), path.size()) != static_cast<ssize_t>(path.size()))
            _exit(1);
        char byte;
        // Blocks until every write end of hold is closed, which gives read 0, or until the process
        // is killed.
        while (::read(hold[0], &byte, 1) > 0) { }
        // _exit skips atexit handlers and static destructors that the forked copy of the test
        // program would otherwise run.
        _exit(0);
    }
    ::close(said[1]);
    ::close(hold[0]);
    std::string path;
    char byte;
    // Reads one byte at a time up to the newline. Closing said[1] beforehand lets read return 0 if
    // the child dies without writing.
    while (::read(said[0], &byte, 1) == 1 && byte != '\n')
        path += byte;
    ::close(said[0]);
    return { child, path, hold[1] };
}

} // namespace

// Runs that were killed leave their picture folders; the next run removes them, and only them:
// folders of runs still alive, of this process, and names that merely look alike stay.
TEST_F(shell_test, folders_of_runs_whose_process_is_gone_are_swept)
{
    const fs::path own = brimvale::make_run_folder();
    // This process's own run folder, holding a file, must survive the sweep.
    std::ofstream(own / "chart1.png") << "picture";
    run_process killed = start_run();
    run_process alive = start_run();
    ASSERT_TRUE(fs::is_directory(killed.folder));
    ASSERT_TRUE(fs::is_directory(alive.folder));
    std::ofstream(killed.folder / "chart1.png") << "left by a killed run";
    ASSERT_EQ(::kill(killed.pid, SIGKILL), 0);
    // Reaping with waitpid means the killed child's pid no longer names a process, not even a
    // zombie.
    ASSERT_EQ(::waitpid(killed.pid, nullptr, 0), killed.pid);
    const fs::path scratch = brimvale::scratch_folder();
    // Decoy folders: two have the run- prefix and one does not. All three must be left alone.
    for (const char* name : { "run-abc", "run-abcdefg", "notes" })
        fs::create_directory(scratch / name);

    // Making the next run folder is what triggers the sweep.
    const fs::path next = brimvale::make_run_folder();
    EXPECT_FALSE(fs::exists(killed.folder)) << "the killed run's folder stays";
    EXPECT_TRUE(fs::is_directory(alive.folder)) << "a live run's folder was taken";
    EXPECT_TRUE(fs::is_regular_file(own / "chart1.png")) << "this process's own folder was taken";
    EXPECT_TRUE(fs::is_directory(next));
    for (const char* name : { "run-abc", "run-abcdefg", "notes" })
        EXPECT_TRUE(fs::is_directory(scratch / name)) << name;

    ::close(alive.hold);
    ASSERT_EQ(::waitpid(alive.pid, nullptr, 0), alive.pid);
    brimvale::make_run_folder();
    EXPECT_FALSE(fs::exists(alive.folder)) << "once its run has ended, a folder is swept";
}
