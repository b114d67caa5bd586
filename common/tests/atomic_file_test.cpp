// Replacing a file as a whole: contents, permission bits, failures, and a write that is cut off.
#include "common/atomic_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

class atomic_file_test : public ::testing::Test {
protected:
    atomic_file_test()
    {
        std::random_device random;
        folder = fs::temp_directory_path() / ("atomic-file-" + std::to_string(random()));
        fs::create_directories(folder);
    }
    ~atomic_file_test() override { fs::remove_all(folder); }

    static std::string contents(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static mode_t mode_of(const fs::path& path)
    {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }
    // Every name in the folder: a temporary file left behind shows here.
    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (auto const& entry : fs::directory_iterator(folder))
            found.push_back(entry.path().filename().string());
        return found;
    }

    fs::path folder;
};

TEST_F(atomic_file_test, replaces_contents_and_keeps_the_permission_bits)
{
    for (mode_t mode : { 0600, 0640, 0644 }) {
        fs::path target = folder / "profile.xml";
        write_file_atomically(target, "old");
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        write_file_atomically(target, "new contents");
        EXPECT_EQ(contents(target), "new contents");
        EXPECT_EQ(mode_of(target), mode) << std::oct << mode;
        fs::remove(target);
    }

    mode_t mask = ::umask(022);
    write_file_atomically(folder / "fresh.xml", "");
    ::umask(mask);
    EXPECT_EQ(mode_of(folder / "fresh.xml"), 0644u) << "a new file gets 0666 less the umask";
    EXPECT_EQ(names(), std::vector<std::string> { "fresh.xml" });
}

TEST_F(atomic_file_test, a_failure_names_the_file_and_leaves_nothing_behind)
{
    fs::path target = folder / "missing" / "profile.xml";
    try {
        write_file_atomically(target, "text");
        ADD_FAILURE() << "a missing folder was written to";
    } catch (const std::system_error& error) {
        EXPECT_EQ(error.code().value(), ENOENT);
        EXPECT_NE(std::string(error.what()).find(target.string()), std::string::npos) << error.what();
    }
    EXPECT_TRUE(names().empty());
}

// A write cut off part way, by a file size limit: once reported as a failure, once by the
// process dying on the spot. Either way the old file stays whole.
TEST_F(atomic_file_test, an_interrupted_write_leaves_the_old_file_whole)
{
    fs::path target = folder / "catalogue.xml";
    const std::string old_text = "<Profiles/>";
    const std::string new_text(256 * 1024, 'x');

    for (bool dies : { false, true }) {
        write_file_atomically(target, old_text);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(SIGXFSZ, dies ? SIG_DFL : SIG_IGN);
            rlimit limit { 4096, 4096 };
            ::setrlimit(RLIMIT_FSIZE, &limit);
            try {
                write_file_atomically(target, new_text);
                _exit(0);
            } catch (const std::system_error& error) {
                _exit(error.code().value() == EFBIG ? 2 : 1);
            }
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (dies) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ);
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << "the cut write was not reported";
            EXPECT_EQ(names(), std::vector<std::string> { "catalogue.xml" }) << "the temporary file stayed";
        }
        EXPECT_EQ(contents(target), old_text) << (dies ? "after the writer died" : "after the reported failure");
    }
}

} // namespace
