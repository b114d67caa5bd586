// The registry key class of the toolkit on a private store: reading and writing through it, its
// errors, enumeration, and reading values while another process rewrites them.
#include "platform/registry_key.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/win32_error.h"
#include "testing/temp_registry.h"

namespace {

// The registry code a call fails with, or ERROR_SUCCESS.
template <class Call>
LONG failure_of(Call&& call)
{
    // Only win32_error is caught; any other exception leaves the helper and fails the test.
    try {
        call();
        return ERROR_SUCCESS;
    } catch (const win32_error& error) {
        return error.code();
    }
}

class registry_key_test : public ::testing::Test {
protected:
    // Made before each test body and destroyed after it, so every test starts on an empty private
    // store.
    temp_registry registry;
};

TEST_F(registry_key_test, writes_and_reads_each_type)
{
    // create makes each missing level of the path. An empty value name writes the key's default
    // value.
    auto key = registry_key_t::create(HKEY_CURRENT_USER, "Software\\Brimvale\\Settings");
    key.write_string("", "default text");
    // The REG_EXPAND_SZ type is stored as given, and the text is kept unexpanded.
    key.write_string("Path", "%HOME%/reports", REG_EXPAND_SZ);
    key.write_dword("Count", 0xDEADBEEF);
    const BYTE bytes[] = { 0, 1, 2, 0 };
    // The bytes include a NUL inside and at the end. Binary data must keep both.
    key.write_value("Blob", REG_BINARY, bytes);

    // A separate handle opened on the same path must see everything written through `key`.
    auto again = registry_key_t::open(HKEY_CURRENT_USER, "Software\\Brimvale\\Settings");
    EXPECT_EQ(again.read_string(""), "default text");
    EXPECT_EQ(again.read_string("path"), "%HOME%/reports") << "names compare without case; nothing is expanded";
    EXPECT_EQ(again.read_dword("Count"), 0xDEADBEEFu);
    EXPECT_EQ(again.read_value("Blob").data, std::vector<BYTE>(std::begin(bytes), std::end(bytes)));
    EXPECT_EQ(again.find_string("Path"), "%HOME%/reports");
    // find_string gives nullopt for a missing value instead of throwing as read_string does.
    EXPECT_EQ(again.find_string("Missing"), std::nullopt);
    EXPECT_TRUE(again.has_value("Count"));
    EXPECT_TRUE(again.has_value(""));
    EXPECT_FALSE(again.has_value("Missing"));

    // A string stored without its NUL, or with text after one, reads up to the first NUL.
    const BYTE raw[] = { 'a', 'b', 0, 'c' };
    // Only 'a' and 'b' are written, with no NUL.
    key.write_value("Raw", REG_SZ, std::span(raw, 2));
    EXPECT_EQ(again.read_string("Raw"), "ab");
}

TEST_F(registry_key_test, failures_carry_the_registry_codes)
{
    auto key = registry_key_t::create(HKEY_CURRENT_USER, "Software\\Brimvale");
    key.write_dword("Number", 7);
    key.write_string("Text", "seven");

    struct failure_case {
        const char* what;
        std::function<void()> call;
        LONG code;
    };
    // A missing key or value gives ERROR_FILE_NOT_FOUND, and a value of the wrong type gives
    // ERROR_INVALID_DATATYPE. find_string returns nothing only when the value is missing; a wrong
    // type still throws.
    const failure_case cases[] = {
        { "open a missing key", [] { registry_key_t::open(HKEY_CURRENT_USER, "Software\\Nowhere"); },
          ERROR_FILE_NOT_FOUND },
        { "read a missing value", [&] { key.read_string("Missing"); }, ERROR_FILE_NOT_FOUND },
        { "read a number as text", [&] { key.read_string("Number"); }, ERROR_INVALID_DATATYPE },
        { "find a number as text", [&] { key.find_string("Number"); }, ERROR_INVALID_DATATYPE },
        { "read text as a number", [&] { key.read_dword("Text"); }, ERROR_INVALID_DATATYPE },
        { "delete a missing value", [&] { key.delete_value("Missing"); }, ERROR_FILE_NOT_FOUND },
    };
    for (auto const& c : cases)
        EXPECT_EQ(failure_of(c.call), c.code) << c.what;

    // open_if_exists gives an empty result instead of throwing for a missing key.
    EXPECT_FALSE(registry_key_t::open_if_exists(HKEY_CURRENT_USER, "Software\\Nowhere"));
    EXPECT_TRUE(registry_key_t::open_if_exists(HKEY_CURRENT_USER, "Software\\Brimvale"));
}

TEST_F(registry_key_test, enumerates_and_deletes_trees)
{
    auto root = registry_key_t::create(HKEY_CLASSES_ROOT, "Widgets");
    // A two-level path below the root's handle makes both the named key and its Child.
    for (const char* name : { "beta", "Alpha", "a-much-longer-name-than-the-others" })
        registry_key_t::create(root.get(), std::string(name) + "\\Child");
    // 300 characters, stored with their NUL, give 301 bytes.
    root.write_string("Second", std::string(300, 'x'));
    root.write_dword("First", 1);

    // The names come back in order without regard to case. A case-sensitive order would put
    // "Alpha" first, because 'A' sorts before 'a'.
    EXPECT_EQ(root.sub_key_names(),
              (std::vector<std::string> { "a-much-longer-name-than-the-others", "Alpha", "beta" }));
    // Values come back in name order too: "First" comes before "Second" even though "Second" was
    // written first.
    auto values = root.values();
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].name, "First");
    EXPECT_EQ(values[0].type, REG_DWORD);
    EXPECT_EQ(values[1].name, "Second");
    EXPECT_EQ(values[1].data.size(), 301u);

    // Returns true only when there was a tree to delete, which is why the second call gives false.
    EXPECT_TRUE(delete_registry_tree(HKEY_CLASSES_ROOT, "Widgets"));
    EXPECT_FALSE(delete_registry_tree(HKEY_CLASSES_ROOT, "Widgets")) << "a second delete finds nothing";
    EXPECT_FALSE(registry_key_t::open_if_exists(HKEY_CLASSES_ROOT, "Widgets"));
}

// Between asking a value's size and reading it, another process may make it longer: the read
// must still give one whole value, never fail or cut it.
TEST_F(registry_key_test, reads_whole_values_while_another_process_rewrites_them)
{
    const std::string short_text = "short";
    const std::string long_text(2000, 'L');
    auto key = registry_key_t::create(HKEY_CURRENT_USER, "Software\\Race");
    // The read loop starts on the short text, and the writer then switches it between the two
    // lengths.
    key.write_string("Value", short_text);

    // The child uses its own handle. _exit ends it without running the parent's test framework or
    // atexit handlers.
    pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        try {
            auto own = registry_key_t::open(HKEY_CURRENT_USER, "Software\\Race", KEY_ALL_ACCESS);
            for (int round = 0; round < 120; ++round)
                own.write_string("Value", round % 2 ? short_text : long_text);
            _exit(0);
        } catch (...) {
            _exit(1);
        }
    }
    int reads = 0;
    int status = 0;
    // WNOHANG returns 0 while the writer still runs, so the parent keeps reading until the writer
    // ends. Every read must succeed and give one of the two whole texts.
    while (waitpid(writer, &status, WNOHANG) == 0) {
        std::string text;
        ASSERT_EQ(failure_of([&] { text = key.read_string("Value"); }), ERROR_SUCCESS);
        ASSERT_TRUE(text == short_text || text == long_text) << "a cut value of " << text.size() << " characters";
        ++reads;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed";
    // At least one read must have overlapped the writer, otherwise the test would show nothing.
    EXPECT_GT(reads, 0);
}

} // namespace
