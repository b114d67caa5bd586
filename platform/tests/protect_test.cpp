// Protection of secrets for the current user, with a key file of the test's own.
#include "platform/protect.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Reads the whole file as raw bytes. If the file cannot be opened, the result is an empty vector.
std::vector<char> file_bytes(const std::filesystem::path& file)
{
    std::ifstream input(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>() };
}

// The message of the protect_error that `body` throws, or "no error".
template <class Body> std::string failure_of(Body&& body)
{
    // Only protect_error is caught; any other exception leaves this helper and fails the test.
    // Returning what() lets each case match on a phrase.
    try {
        body();
    } catch (const protect_error& error) {
        return error.what();
    }
    return "no error";
}

// A private folder whose key file BRIMVALE_KEYFILE names; the previous setting comes back after.
class protect_test : public ::testing::Test {
protected:
    protect_test()
    {
        // A random folder name gives each fixture a fresh place with no key in it yet.
        std::random_device random;
        folder = std::filesystem::temp_directory_path() / ("brimvale-protect-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        // Remembered so that the destructor can put the variable back, or unset it if it was not
        // set.
        if (const char* old = std::getenv("BRIMVALE_KEYFILE"))
            previous = old;
        // The keys folder is not created here, so the first protect_text call has to make both the
        // folder and the file.
        use_key_file(folder / "keys" / "protect.key");
    }
    ~protect_test() override
    {
        if (previous)
            setenv("BRIMVALE_KEYFILE", previous->c_str(), 1);
        else
            unsetenv("BRIMVALE_KEYFILE");
        // The error_code overload keeps remove_all from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    // Sets both the member and the environment variable. The protect calls that follow use the new
    // file, which the tests for other keys and unsafe keys rely on.
    void use_key_file(const std::filesystem::path& file)
    {
        key_file = file;
        setenv("BRIMVALE_KEYFILE", file.c_str(), 1);
    }

    std::filesystem::path folder;
    std::filesystem::path key_file;
    // Empty means the variable was unset, which is different from being set to an empty string.
    std::optional<std::string> previous;
};

TEST_F(protect_test, texts_round_trip_in_a_printable_marked_form)
{
    // The cases are: a plain word, empty text, multi-byte UTF-8, a 10-byte string with a NUL
    // inside (kept because the length is passed), and 2000 bytes.
    std::string const texts[]
        = { "secret", "", "pässwörd ✓ 密码", std::string("nul\0inside", 10), std::string(2000, 'x') };
    for (auto const& text : texts) {
        auto const sealed = protect_text(text);
        EXPECT_TRUE(is_protected(sealed)) << sealed;
        EXPECT_TRUE(sealed.starts_with("protected:v1:")) << sealed;
        // find of an empty string always matches at 0, so the check for visible clear text would
        // fail for "".
        if (!text.empty()) {
            EXPECT_EQ(sealed.find(text), std::string::npos) << "clear text visible in " << sealed;
        }
        // Every character must lie between '!' and '~'. That leaves no space, control or non-ASCII
        // byte in the sealed form.
        for (char c : sealed)
            ASSERT_TRUE(c > ' ' && c < 0x7F) << "unprintable character in " << sealed;
        EXPECT_EQ(unprotect_text(sealed), text);
        // A fresh nonce each time: equal passwords do not show as equal forms.
        EXPECT_NE(protect_text(text), sealed);
    }

    // The UTF-16 overloads must seal and open without changing a single code unit.
    std::u16string const wide = u"Kennwort ä€";
    auto const sealed = protect_text(wide);
    EXPECT_TRUE(is_protected(sealed));
    // A marker with another version is not taken as protected; only "protected:v1:" counts.
    EXPECT_FALSE(is_protected(std::u16string_view(u"protected:v0:abc")));
    EXPECT_EQ(unprotect_text(sealed), wide);
    EXPECT_FALSE(is_protected("clear password"));
}

TEST_F(protect_test, key_file_is_made_once_with_mode_0600)
{
    // The fixture points at a file that does not exist yet. The first protect_text call must make
    // it.
    EXPECT_FALSE(std::filesystem::exists(key_file));
    auto const sealed = protect_text("secret");
    // lstat is used instead of stat, so a symbolic link would be seen as a link and not as its
    // target.
    struct stat status { };
    ASSERT_EQ(lstat(key_file.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    // Masking with 07777 also keeps the setuid, setgid and sticky bits, so the mode must be
    // exactly 0600.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    EXPECT_EQ(status.st_uid, geteuid());
    auto const key = file_bytes(key_file);
    // The key file must hold exactly 32 bytes.
    EXPECT_EQ(key.size(), 32u);

    // A second seal must reuse the key, not rewrite it. Texts sealed earlier still open.
    protect_text("again");
    EXPECT_EQ(file_bytes(key_file), key);
    EXPECT_EQ(unprotect_text(sealed), "secret");
    // Only the key file is left in its folder: the temporary file it was made in is gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(key_file.parent_path()), {}), 1);
}

TEST_F(protect_test, damaged_texts_are_refused)
{
    auto const sealed = protect_text("secret");
    std::string flipped = sealed;
    // The position is 20 characters past the marker. Swapping between 'A' and 'B' always changes
    // the character and keeps it in the base64 alphabet, so the text still decodes and only the
    // check of its contents can fail.
    char& middle = flipped[protected_marker.size() + 20];
    middle = middle == 'A' ? 'B' : 'A';
    struct damage_case {
        const char* what;
        std::string text;
        const char* message;
    };
    // Texts that decode but fail to open give "cannot be opened". Texts too short or not decodable
    // give "damaged". Text without the marker gives "not in protected form".
    damage_case const cases[] = {
        { "one character changed", flipped, "cannot be opened" },
        { "cut short", sealed.substr(0, sealed.size() - 8), "cannot be opened" },
        { "too short to hold a sealed text", std::string(protected_marker) + "AAAA", "damaged" },
        { "marker only", std::string(protected_marker), "damaged" },
        { "not base64", std::string(protected_marker) + "#not base64#", "damaged" },
        { "no marker", "secret", "not in protected form" },
    };
    // Each case passes if its phrase appears anywhere in the message.
    for (auto const& c : cases)
        EXPECT_NE(failure_of([&] { unprotect_text(c.text); }).find(c.message), std::string::npos) << c.what;
}

TEST_F(protect_test, another_key_cannot_open_a_text)
{
    auto const sealed = protect_text("secret");
    // The new key file does not exist yet, so opening a text must fail without creating it.
    use_key_file(folder / "other.key");
    EXPECT_NE(failure_of([&] { unprotect_text(sealed); }).find("does not exist"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(key_file)) << "opening must not make a key";
    // Sealing does create the other key. After that, the old text fails as sealed with another key
    // instead of as a missing key.
    protect_text("made the other key");
    EXPECT_NE(failure_of([&] { unprotect_text(sealed); }).find("another user or with another key"), std::string::npos);
}

TEST_F(protect_test, unsafe_key_files_are_refused_and_left_alone)
{
    auto const sealed = protect_text("made with the good key");
    auto const good_key = key_file;
    // Kept so the end of the test can show that no case wrote to the good key.
    auto const key = file_bytes(good_key);

    struct unsafe_case {
        const char* what;
        std::function<void(const std::filesystem::path&)> make;
        const char* message;
    };
    // Each case makes an unsafe key file at a new path. Refusal must name both the reason and the
    // path, for sealing and for opening alike.
    std::vector<unsafe_case> cases = {
        { "symbolic link", [&](auto const& file) { std::filesystem::create_symlink(good_key, file); },
            "is a symbolic link" },
        { "group readable",
            [&](auto const& file) {
                std::filesystem::copy_file(good_key, file);
                chmod(file.c_str(), 0640);
            },
            "mode 0640" },
        { "world writable",
            [&](auto const& file) {
                std::filesystem::copy_file(good_key, file);
                chmod(file.c_str(), 0602);
            },
            "mode 0602" },
        { "a folder", [&](auto const& file) { std::filesystem::create_directory(file); }, "not a regular file" },
        { "wrong size",
            [&](auto const& file) {
                // std::ofstream creates the file with a mode that depends on the umask. The chmod
                // to 0600 makes sure the file fails only on its 5-byte size, reported as
                // "damaged", and not first on its mode.
                std::ofstream(file) << "short";
                chmod(file.c_str(), 0600);
            },
            "damaged" },
    };
    // Only root can chown a file to another user, so this case exists only when the test runs as
    // root.
    if (geteuid() == 0)
        cases.push_back({ "owned by another user",
            [&](auto const& file) {
                std::filesystem::copy_file(good_key, file);
                ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0);
            },
            "not owned by the current user" });

    // Numbered names such as unsafe0.key give every case its own file.
    int number = 0;
    for (auto const& c : cases) {
        auto const file = folder / ("unsafe" + std::to_string(number++) + ".key");
        c.make(file);
        use_key_file(file);
        // protect_text must refuse the file, not replace it with a new key.
        auto const message = failure_of([] { protect_text("secret"); });
        EXPECT_NE(message.find(c.message), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find(file.string()), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(failure_of([&] { unprotect_text(sealed); }).find(c.message), std::string::npos) << c.what;
    }
    // The good key is unchanged, including after the symbolic link case pointed at it.
    EXPECT_EQ(file_bytes(good_key), key);
}

} // namespace
