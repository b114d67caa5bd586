// Links at the end of the paths a run writes: the user's own are followed, another user's in a
// folder others can write are refused, whichever helper meets them (a file replaced whole, a log
// emptied, a folder made or opened), and nothing is written through a refused link.
#include "common/own_links.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "common/atomic_file.h"
#include "testing/other_user.h"

namespace fs = std::filesystem;

namespace {

std::string contents(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class own_links_test : public ::testing::Test {
protected:
    own_links_test()
    {
        std::random_device random;
        folder = fs::temp_directory_path() / ("own-links-" + std::to_string(random()));
        fs::create_directories(folder / "victim");
        std::ofstream(folder / "victim" / "notes.txt") << "private notes";
        fs::create_directory(folder / "victim" / "photos");
    }
    ~own_links_test() override { fs::remove_all(folder); }

    // A shared folder with the given mode, owner and group, as /tmp (1777) or a group folder
    // (2770).
    fs::path shared_folder(const std::string& name, mode_t mode, uid_t owner = ::geteuid(), gid_t group = ::getegid())
    {
        fs::path shared = folder / name;
        fs::create_directory(shared);
        EXPECT_EQ(::chown(shared.c_str(), owner, group), 0);
        EXPECT_EQ(::chmod(shared.c_str(), mode), 0);
        return shared;
    }

    fs::path folder;
};

// The three ways a run writes through a name, each reporting what it reached.
struct writer_case {
    const char* what;
    std::function<void(const fs::path&)> write;
};

const writer_case writers[] = {
    { "a file replaced whole", [](const fs::path& path) { write_file_atomically(path, "report"); } },
    { "a log emptied and written",
        [](const fs::path& path) {
            unique_fd log = open_emptied_file(path);
            ASSERT_TRUE(log);
            ASSERT_EQ(::write(log.get(), "log", 3), 3);
        } },
};

TEST_F(own_links_test, links_of_another_user_where_others_can_write_are_refused)
{
    std::string why;
    auto other = other_user(why);
    if (!other)
        GTEST_SKIP() << why;

    struct link_case {
        const char* where;
        mode_t mode;
        bool folder_is_others; // the folder belongs to the other user (else to the user, in the
                               // other user's group)
        bool planted_by_other;
        bool refused;
    };
    const link_case cases[] = {
        { "sticky folder anyone can write (/tmp)", 01777, false, true, true },
        { "folder the group can write", 02770, false, true, true },
        { "the other user's own folder", 0755, true, true, true },
        { "folder only the user can write", 0755, false, true, false },
        { "the user's own link in /tmp", 01777, false, false, false },
    };
    int index = 0;
    for (const auto& c : cases) {
        for (const auto& writer : writers) {
            const std::string label = std::string(c.where) + ", " + writer.what;
            const fs::path shared = shared_folder(
                "shared" + std::to_string(index++), c.mode, c.folder_is_others ? other->uid : ::geteuid(), other->gid);
            const fs::path victim = folder / "victim" / "notes.txt";
            std::ofstream(victim) << "private notes";
            const fs::path link = shared / "W.html";
            if (c.planted_by_other && c.refused) {
                ASSERT_TRUE(as_other_user(*other, [&] { return ::symlink(victim.c_str(), link.c_str()) == 0; }))
                    << label;
            } else if (c.planted_by_other) {
                // The other user cannot write there: a link of theirs that someone with the
                // right to (an administrator, say) put there.
                fs::create_symlink(victim, link);
                ASSERT_EQ(::lchown(link.c_str(), other->uid, other->gid), 0);
            } else {
                fs::create_symlink(victim, link);
            }
            try {
                writer.write(link);
                EXPECT_FALSE(c.refused) << label << ": written through the link";
                EXPECT_NE(contents(victim), "private notes") << label << ": the user's own way stays open";
            } catch (const link_of_another_user& error) {
                EXPECT_TRUE(c.refused) << label;
                EXPECT_EQ(std::string(error.what()),
                    "refusing to follow " + link.string() + ": the link belongs to another user");
                EXPECT_EQ(contents(victim), "private notes") << label;
            }
            EXPECT_TRUE(fs::is_symlink(link)) << label << ": the link itself stays";
        }
    }
}

TEST_F(own_links_test, a_refused_link_anywhere_in_a_chain_stops_it)
{
    std::string why;
    auto other = other_user(why);
    if (!other)
        GTEST_SKIP() << why;
    // The user's own link, in a folder of the user's, leads to the other user's link in /tmp.
    const fs::path shared = shared_folder("tmp", 01777);
    const fs::path victim = folder / "victim" / "notes.txt";
    ASSERT_TRUE(as_other_user(*other, [&] { return ::symlink(victim.c_str(), (shared / "x").c_str()) == 0; }));
    fs::create_symlink(shared / "x", folder / "report.xml");
    try {
        write_file_atomically(folder / "report.xml", "data");
        ADD_FAILURE() << "written through the other user's link";
    } catch (const link_of_another_user& error) {
        EXPECT_EQ(std::string(error.what()),
            "refusing to follow " + (shared / "x").string() + ": the link belongs to another user");
    }
    EXPECT_EQ(contents(victim), "private notes");
}

TEST_F(own_links_test, companion_folder_behind_another_users_link_gets_nothing)
{
    std::string why;
    auto other = other_user(why);
    if (!other)
        GTEST_SKIP() << why;
    const fs::path shared = shared_folder("tmp", 01777);
    const fs::path photos = folder / "victim" / "photos";
    ASSERT_TRUE(as_other_user(*other, [&] { return ::symlink(photos.c_str(), (shared / "W.files").c_str()) == 0; }));
    unique_fd parent = open_folder(shared);
    bool made = false;
    try {
        open_or_make_folder(parent.get(), shared, "W.files", made);
        ADD_FAILURE() << "the other user's folder was opened";
    } catch (const link_of_another_user& error) {
        EXPECT_EQ(std::string(error.what()),
            "refusing to follow " + (shared / "W.files").string() + ": the link belongs to another user");
    }
    EXPECT_FALSE(made);
    EXPECT_TRUE(fs::is_empty(photos));
}

// The user's own names, without a second user: folders are made once and opened after, a link
// of the user's to a folder is followed, and a file with the name is no folder.
TEST_F(own_links_test, folders_are_made_or_opened_relative_to_their_parent)
{
    unique_fd parent = open_folder(folder);
    bool made = false;
    unique_fd first = open_or_make_folder(parent.get(), folder, "W.files", made);
    EXPECT_TRUE(first);
    EXPECT_TRUE(made);
    EXPECT_TRUE(fs::is_directory(folder / "W.files"));
    open_or_make_folder(parent.get(), folder, "W.files", made);
    EXPECT_FALSE(made) << "an existing folder is opened, not made";

    fs::create_directory_symlink("victim/photos", folder / "Own.files");
    unique_fd linked = open_or_make_folder(parent.get(), folder, "Own.files", made);
    ASSERT_TRUE(linked);
    EXPECT_FALSE(made);
    ASSERT_GE(::mkdirat(linked.get(), "inside", 0700), 0);
    EXPECT_TRUE(fs::is_directory(folder / "victim" / "photos" / "inside")) << "the link was followed";

    std::ofstream(folder / "File.files") << "a file";
    try {
        open_or_make_folder(parent.get(), folder, "File.files", made);
        ADD_FAILURE() << "a file was taken for a folder";
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::not_a_directory);
        EXPECT_EQ(error.path1(), folder / "File.files");
    }
    EXPECT_EQ(contents(folder / "File.files"), "a file");
}

TEST_F(own_links_test, a_log_is_made_or_emptied_and_its_own_link_followed)
{
    const fs::path log = folder / "tasklog.txt";
    {
        unique_fd made = open_emptied_file(log);
        ASSERT_EQ(::write(made.get(), "first run\n", 10), 10);
    }
    {
        unique_fd emptied = open_emptied_file(log);
        ASSERT_EQ(::write(emptied.get(), "second\n", 7), 7);
    }
    EXPECT_EQ(contents(log), "second\n");
    fs::create_symlink("tasklog.txt", folder / "log-link.txt");
    open_emptied_file(folder / "log-link.txt");
    EXPECT_EQ(contents(log), "") << "emptied through the user's own link";
    EXPECT_TRUE(fs::is_symlink(folder / "log-link.txt"));
}

} // namespace
