// Replacing a file as a whole: contents, permission bits, failures, what is refused, links, and
// writes that are cut off or killed.
#include "common/atomic_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
        struct stat info { };
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 07777;
    }
    // Every name in a folder: a temporary file left behind shows here.
    static std::vector<std::string> names_of(const fs::path& where)
    {
        std::vector<std::string> found;
        for (auto const& entry : fs::directory_iterator(where))
            found.push_back(entry.path().filename().string());
        return found;
    }
    std::vector<std::string> names() const { return names_of(folder); }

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

// Only a regular file is replaced: anything else at the target stays what it was, and the
// failure says why. A link is kept and the file it names is replaced.
TEST_F(atomic_file_test, only_regular_files_are_replaced_and_links_are_kept)
{
    fs::path fifo = folder / "pipe.xml";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder / "folder.xml");
    struct refused_case {
        fs::path target;
        int error;
    };
    std::vector<refused_case> refused { { fifo, EINVAL }, { folder / "folder.xml", EISDIR } };
    // A device of the test's own (the null device's numbers), where making one is allowed.
    fs::path device = folder / "device.xml";
    if (::mknod(device.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        refused.push_back({ device, EINVAL });
    for (auto const& c : refused) {
        try {
            write_file_atomically(c.target, "text");
            ADD_FAILURE() << c.target << " was written";
        } catch (const not_a_regular_file& error) {
            EXPECT_EQ(error.code().value(), c.error) << c.target;
            EXPECT_NE(std::string(error.what()).find(c.target.string() + ": not a regular file"), std::string::npos)
                << error.what();
        }
    }
    struct stat info { };
    if (refused.size() == 3) {
        ASSERT_EQ(::lstat(device.c_str(), &info), 0);
        EXPECT_TRUE(S_ISCHR(info.st_mode));
    }
    ASSERT_EQ(::lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    EXPECT_TRUE(fs::is_directory(folder / "folder.xml"));

    // A link to a file, in another folder: the link stays, the file it names gets the contents
    // and keeps its mode, and nothing is left beside either.
    fs::create_directory(folder / "real");
    write_file_atomically(folder / "real" / "profile.xml", "old");
    ASSERT_EQ(::chmod((folder / "real" / "profile.xml").c_str(), 0640), 0);
    fs::create_symlink("real/profile.xml", folder / "link.xml");
    write_file_atomically(folder / "link.xml", "through the link");
    EXPECT_TRUE(fs::is_symlink(folder / "link.xml"));
    EXPECT_EQ(fs::read_symlink(folder / "link.xml"), "real/profile.xml");
    EXPECT_EQ(contents(folder / "real" / "profile.xml"), "through the link");
    EXPECT_EQ(mode_of(folder / "real" / "profile.xml"), 0640u);
    EXPECT_EQ(names_of(folder / "real"), std::vector<std::string> { "profile.xml" });

    // A link to nothing, or to a FIFO, is refused and stays.
    fs::create_symlink("nowhere.xml", folder / "dangling.xml");
    fs::create_symlink("pipe.xml", folder / "to-pipe.xml");
    EXPECT_THROW(write_file_atomically(folder / "dangling.xml", "x"), std::system_error);
    EXPECT_THROW(write_file_atomically(folder / "to-pipe.xml", "x"), not_a_regular_file);
    EXPECT_TRUE(fs::is_symlink(folder / "dangling.xml"));
    EXPECT_FALSE(fs::exists(folder / "nowhere.xml"));
    EXPECT_TRUE(fs::is_symlink(folder / "to-pipe.xml"));
}

// What a save killed with SIGKILL left is cleared by the next save of the same file, and only
// that: other files, other targets' temporary names and names that merely look alike stay.
TEST_F(atomic_file_test, a_save_removes_what_killed_saves_of_its_target_left)
{
    write_file_atomically(folder / "profile.xml", "old");
    for (const char* name : { "profile.xml.tmp-123", "profile.xml.tmp-4567890" })
        std::ofstream(folder / name) << "<Profiles>";
    for (const char* name : { "other.xml.tmp-123", "profile.xml.tmp-12a", "profile.xml.tmp-", "notes.txt" })
        std::ofstream(folder / name) << "kept";
    fs::create_directory(folder / "profile.xml.tmp-99");

    write_file_atomically(folder / "profile.xml", "new");
    auto left = names();
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left,
        (std::vector<std::string> { "notes.txt", "other.xml.tmp-123", "profile.xml", "profile.xml.tmp-",
            "profile.xml.tmp-12a", "profile.xml.tmp-99" }));
    EXPECT_EQ(contents(folder / "profile.xml"), "new");
}

// A child saves one of two whole documents in a loop and is killed with SIGKILL at a random
// point: the file is always one of the two documents, whole, and after the next save no
// temporary name is left.
TEST_F(atomic_file_test, saves_killed_at_random_moments_leave_a_whole_file)
{
    fs::path target = folder / "profiles.xml";
    auto document = [](char fill) { return "<Profiles>" + std::string(200 * 1024, fill) + "</Profiles>"; };
    const std::string documents[] = { document('a'), document('b') };
    write_file_atomically(target, documents[0]);

    std::mt19937 random(std::random_device {}());
    constexpr int trials = 40;
    int left_by_a_kill = 0;
    for (int trial = 0; trial < trials; ++trial) {
        int saved[2];
        ASSERT_EQ(::pipe(saved), 0);
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(saved[0]);
            for (unsigned count = 0;; ++count) {
                write_file_atomically(target, documents[count % 2]);
                if (::write(saved[1], "s", 1) != 1)
                    _exit(1);
            }
        }
        ::close(saved[1]);
        // Let it finish a few saves, then kill it wherever its next one stands.
        int wanted = std::uniform_int_distribution<int>(1, 4)(random);
        char mark;
        for (int done = 0; done < wanted; ++done)
            ASSERT_EQ(::read(saved[0], &mark, 1), 1);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(saved[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

        auto text = contents(target);
        EXPECT_TRUE(text == documents[0] || text == documents[1])
            << "trial " << trial << ": " << text.size() << " bytes";
        if (names().size() > 1)
            ++left_by_a_kill;
        write_file_atomically(target, documents[0]);
        EXPECT_EQ(names(), std::vector<std::string> { "profiles.xml" }) << "trial " << trial;
    }
    RecordProperty("names_left_by_a_kill", left_by_a_kill);
}

} // namespace

namespace {

// Names up to the longest a folder allows are saved: the temporary name is cut to fit, and no
// temporary name stays.
TEST_F(atomic_file_test, names_up_to_the_longest_allowed_are_saved)
{
    for (std::size_t length : { 200u, 236u, 241u, 250u, 255u }) {
        // A name of `length` bytes ending in ".html", with two-byte characters where the cut may
        // fall.
        std::string name;
        while (name.size() + 5 < length)
            name += name.size() + 5 + 2 <= length && name.size() % 3 == 0 ? "\xc3\xa9" : "w";
        name += ".html";
        ASSERT_EQ(name.size(), length);
        const fs::path target = folder / name;
        write_file_atomically(target, "old");
        write_file_atomically(target, "new");
        EXPECT_EQ(contents(target), "new") << length;
        EXPECT_EQ(names(), std::vector<std::string> { name }) << length;
        fs::remove(target);
    }
}

} // namespace
