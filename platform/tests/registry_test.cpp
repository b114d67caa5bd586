// The registry calls on a private store: keys, typed values, the Windows error codes, and two
// processes writing into one store at once.
#include "win32/registry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "common/win32_error.h"
#include "platform/registry_failure.h"

#include "testing/temp_registry.h"
#include "testing/unprivileged.h"

namespace {

struct key_close {
    // HKEY is a pointer to HKEY__, so unique_ptr can own the handle, with this deleter closing it.
    void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using key_ptr = std::unique_ptr<HKEY__, key_close>;

// A failed create is recorded through EXPECT and the test goes on with a null key, so later calls
// report their own errors.
key_ptr create_key(HKEY parent, const char* path, DWORD* disposition = nullptr)
{
    HKEY key = nullptr;
    EXPECT_EQ(
        RegCreateKeyExA(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, disposition),
        ERROR_SUCCESS)
        << path;
    return key_ptr(key);
}

LSTATUS open_key(HKEY parent, const char* path, key_ptr& result)
{
    // The result is reset to whatever the call left in `key`. This lets the check for a missing
    // key confirm that a failed open wrote null, and it closes any key that opened.
    HKEY key = reinterpret_cast<HKEY>(1); // must be cleared on failure
    LSTATUS status = RegOpenKeyExA(parent, path, 0, KEY_ALL_ACCESS, &key);
    result.reset(key);
    return status;
}

LSTATUS set_string(HKEY key, const char* name, const std::string& text, DWORD type = REG_SZ)
{
    // The size counts the terminating NUL, so "abc" is written as 4 bytes.
    return RegSetValueExA(
        key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
}

LSTATUS set_dword(HKEY key, const char* name, DWORD value)
{
    return RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// The value's type and bytes, or the error code in `status`.
struct read_value {
    LSTATUS status { ERROR_SUCCESS };
    DWORD type { REG_NONE };
    std::vector<BYTE> data;
};

// Asks for the size first, then reads into a buffer of that size. The second call sets `size` to
// the byte count written, and the final resize trims the data to it. If either call fails,
// `status` holds its code.
read_value query(HKEY key, const char* name)
{
    read_value result;
    DWORD size = 0;
    result.status = RegQueryValueExA(key, name, nullptr, &result.type, nullptr, &size);
    if (result.status != ERROR_SUCCESS)
        return result;
    result.data.resize(size);
    result.status = RegQueryValueExA(key, name, nullptr, &result.type, result.data.data(), &size);
    result.data.resize(size);
    return result;
}

// bytes_of keeps exactly the string's bytes. string_bytes adds the NUL a stored string carries, so
// "ab" becomes {'a', 'b', 0}.
std::vector<BYTE> bytes_of(const std::string& text)
{
    return { text.begin(), text.end() };
}
std::vector<BYTE> string_bytes(const std::string& text)
{
    return bytes_of(std::string(text) + '\0');
}

// Only the value count is asked for, so every other output is passed as null.
DWORD value_count(HKEY key)
{
    DWORD values = 0;
    EXPECT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                  nullptr, nullptr),
        ERROR_SUCCESS);
    return values;
}

class registry_test : public ::testing::Test {
protected:
    temp_registry registry;
};

TEST_F(registry_test, values_of_every_type_read_back_as_written)
{
    DWORD disposition = 0;
    auto key = create_key(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer\\Test", &disposition);
    // REG_CREATED_NEW_KEY confirms that the private store started without this key.
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);

    // Read back as a DWORD further down, these bytes must give 0x12345678.
    std::vector<BYTE> const dword { 0x78, 0x56, 0x34, 0x12 };
    std::vector<BYTE> const binary { 0x00, 0x01, 0xFE, 0xFF };
    struct value_case {
        const char* name;
        DWORD type;
        std::vector<BYTE> written;
        std::vector<BYTE> stored;
    };
    // `written` is what is passed in and `stored` is what a read must return. The two differ only
    // in how strings get their NUL.
    value_case const cases[] = {
        { "Text", REG_SZ, string_bytes("/usr/share/brimvale"), string_bytes("/usr/share/brimvale") },
        // Expandable strings come back unexpanded.
        { "Expand", REG_EXPAND_SZ, string_bytes("%HOME%/x"), string_bytes("%HOME%/x") },
        { "Number", REG_DWORD, dword, dword },
        { "Binary", REG_BINARY, binary, binary },
        { "EmptyBinary", REG_BINARY, {}, {} },
        // A string without its NUL gets one; text after an inner NUL is not part of the string.
        { "Unterminated", REG_SZ, bytes_of("abc"), string_bytes("abc") },
        { "InnerNul", REG_SZ, bytes_of(std::string("ab\0cd", 5)), string_bytes("ab") },
        { "EmptyString", REG_SZ, {}, string_bytes("") },
    };
    for (auto const& c : cases)
        ASSERT_EQ(RegSetValueExA(key.get(), c.name, 0, c.type, c.written.data(), static_cast<DWORD>(c.written.size())),
            ERROR_SUCCESS)
            << c.name;

    // Read through a fresh handle with other spelling, as names compare without case.
    key_ptr reopened;
    ASSERT_EQ(open_key(HKEY_LOCAL_MACHINE, "SOFTWARE\\brimvale analyzer\\test", reopened), ERROR_SUCCESS);
    for (auto const& c : cases) {
        auto value = query(reopened.get(), c.name);
        EXPECT_EQ(value.status, ERROR_SUCCESS) << c.name;
        EXPECT_EQ(value.type, c.type) << c.name;
        EXPECT_EQ(value.data, c.stored) << c.name;
    }
    // "NUMBER" finds the value written as "Number".
    EXPECT_EQ(query(reopened.get(), "NUMBER").data, dword);

    DWORD number = 0;
    DWORD size = sizeof number;
    DWORD type = REG_NONE;
    // RegGetValueA opens the sub-key path from the root itself. RRF_RT_REG_DWORD admits only a
    // DWORD, which is what the value holds.
    EXPECT_EQ(RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer\\Test", "Number", RRF_RT_REG_DWORD, &type,
                  &number, &size),
        ERROR_SUCCESS);
    EXPECT_EQ(number, 0x12345678u);
    EXPECT_EQ(type, REG_DWORD);

    // Writing again replaces the value and its type; creating again opens the same key.
    ASSERT_EQ(set_dword(key.get(), "Text", 7), ERROR_SUCCESS);
    EXPECT_EQ(query(key.get(), "Text").type, REG_DWORD);
    // A differently spelt path still opens the same key, reported as REG_OPENED_EXISTING_KEY.
    create_key(HKEY_LOCAL_MACHINE, "software\\BRIMVALE ANALYZER\\test", &disposition);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
}

TEST_F(registry_test, null_and_empty_value_names_are_the_default_value)
{
    auto key = create_key(HKEY_CLASSES_ROOT, "CLSID\\{CD543417-83A2-4DF0-A785-D39DECC31EA6}");
    // A null value name and an empty one address the same default value. Writing one and reading
    // the other shows it.
    ASSERT_EQ(set_string(key.get(), nullptr, "TimeRange"), ERROR_SUCCESS);
    EXPECT_EQ(query(key.get(), "").data, string_bytes("TimeRange"));
    ASSERT_EQ(set_string(key.get(), "", "Changed"), ERROR_SUCCESS);
    EXPECT_EQ(query(key.get(), nullptr).data, string_bytes("Changed"));
    // Only one value exists after both writes, so "" did not make a second value beside the
    // null-named one.
    EXPECT_EQ(value_count(key.get()), 1u);
    EXPECT_EQ(RegDeleteValueA(key.get(), nullptr), ERROR_SUCCESS);
    EXPECT_EQ(query(key.get(), "").status, ERROR_FILE_NOT_FOUND);
}

TEST_F(registry_test, missing_keys_and_values_give_file_not_found)
{
    // Reading a store that does not exist yet finds nothing and creates no file.
    key_ptr missing;
    // Nothing has been written yet, so there is no store file behind this open.
    EXPECT_EQ(open_key(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer", missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
    EXPECT_FALSE(std::filesystem::exists(registry.path()));

    auto key = create_key(HKEY_CURRENT_USER, "Software\\Present");
    ASSERT_EQ(set_string(key.get(), "Here", "yes"), ERROR_SUCCESS);
    DWORD size = 0;
    struct missing_case {
        const char* what;
        LSTATUS status;
    };
    // Each status is computed as the array is built, in order. `missing` and `size` are reused
    // because only the codes matter.
    missing_case const cases[] = {
        { "open", open_key(HKEY_CURRENT_USER, "Software\\Absent", missing) },
        { "open below a value", open_key(HKEY_CURRENT_USER, "Software\\Present\\Here", missing) },
        { "open in another root", open_key(HKEY_LOCAL_MACHINE, "Software\\Present", missing) },
        { "query", RegQueryValueExA(key.get(), "Absent", nullptr, nullptr, nullptr, &size) },
        { "get value", RegGetValueA(key.get(), nullptr, "Absent", RRF_RT_ANY, nullptr, nullptr, &size) },
        { "get below missing key",
            RegGetValueA(HKEY_CURRENT_USER, "Software\\Absent", "Here", RRF_RT_ANY, nullptr, nullptr, &size) },
        { "delete value", RegDeleteValueA(key.get(), "Absent") },
        { "delete key", RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Absent") },
        { "delete tree", RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\Absent") },
    };
    for (auto const& c : cases)
        EXPECT_EQ(c.status, ERROR_FILE_NOT_FOUND) << c.what;
}

TEST_F(registry_test, get_value_refuses_types_outside_the_flags)
{
    auto key = create_key(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer");
    ASSERT_EQ(set_dword(key.get(), "RootDirectory", 1), ERROR_SUCCESS);
    ASSERT_EQ(set_string(key.get(), "Group", "/tmp/group", REG_EXPAND_SZ), ERROR_SUCCESS);
    char text[64];
    DWORD size = sizeof text;
    // A DWORD is refused when only the two string types are allowed.
    EXPECT_EQ(
        RegGetValueA(key.get(), nullptr, "RootDirectory", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, text, &size),
        ERROR_INVALID_DATATYPE);
    DWORD number = 0;
    size = sizeof number;
    EXPECT_EQ(
        RegGetValueA(key.get(), nullptr, "Group", RRF_RT_REG_DWORD, nullptr, &number, &size), ERROR_INVALID_DATATYPE);
    size = sizeof text;
    // RRF_RT_REG_SZ alone does not admit a REG_EXPAND_SZ value.
    EXPECT_EQ(RegGetValueA(key.get(), nullptr, "Group", RRF_RT_REG_SZ, nullptr, text, &size), ERROR_INVALID_DATATYPE);
    size = sizeof text;
    EXPECT_EQ(RegGetValueA(key.get(), nullptr, "Group", RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ, nullptr, text, &size),
        ERROR_SUCCESS);
    EXPECT_STREQ(text, "/tmp/group");
    // 11 is the 10 characters of "/tmp/group" plus the NUL.
    EXPECT_EQ(size, 11u);
    // A flags value of 0 allows no type at all, which is refused as a bad parameter.
    EXPECT_EQ(RegGetValueA(key.get(), nullptr, "Group", 0, nullptr, text, &size), ERROR_INVALID_PARAMETER);
}

TEST_F(registry_test, small_buffers_give_more_data_and_the_size_needed)
{
    auto key = create_key(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer");
    ASSERT_EQ(set_string(key.get(), "RootDirectory", "/opt/brimvale"), ERROR_SUCCESS); // 14 bytes with NUL
    char buffer[32] = "untouched";
    // 13 bytes is one too few for "/opt/brimvale" with its NUL. The call must say ERROR_MORE_DATA
    // and set `size` to the 14 bytes needed.
    DWORD size = 13;
    EXPECT_EQ(RegQueryValueExA(key.get(), "RootDirectory", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
        ERROR_MORE_DATA);
    EXPECT_EQ(size, 14u);
    size = 13;
    EXPECT_EQ(
        RegGetValueA(key.get(), nullptr, "RootDirectory", RRF_RT_REG_SZ, nullptr, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 14u);
    size = 14;
    EXPECT_EQ(RegQueryValueExA(key.get(), "RootDirectory", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
        ERROR_SUCCESS);
    EXPECT_STREQ(buffer, "/opt/brimvale");

    char name[8];
    // A name buffer of 4 characters cannot hold "RootDirectory", so enumeration reports
    // ERROR_MORE_DATA.
    DWORD name_size = 4; // "RootDirectory" does not fit
    DWORD data_size = sizeof buffer;
    EXPECT_EQ(
        RegEnumValueA(key.get(), 0, name, &name_size, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &data_size),
        ERROR_MORE_DATA);
    create_key(key.get(), "GenerationDoneDialog");
    name_size = sizeof name;
    // "GenerationDoneDialog" has 20 characters and does not fit in 8.
    EXPECT_EQ(RegEnumKeyExA(key.get(), 0, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
}

TEST_F(registry_test, info_and_enumeration_count_sub_keys_and_values_in_name_order)
{
    auto key = create_key(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer");
    create_key(key.get(), "NewReportDialog\\Locations");
    create_key(key.get(), "generationDoneDialog");
    ASSERT_EQ(set_string(key.get(), "RootDirectory", "/opt/brimvale"), ERROR_SUCCESS);
    ASSERT_EQ(set_string(key.get(), "group", "/g"), ERROR_SUCCESS);
    ASSERT_EQ(set_dword(key.get(), "Answer", 42), ERROR_SUCCESS);

    // Name lengths are counted without their NUL; data sizes include it.
    DWORD sub_keys = 0, max_sub_key = 0, values = 0, max_name = 0, max_data = 0;
    ASSERT_EQ(RegQueryInfoKeyA(key.get(), nullptr, nullptr, nullptr, &sub_keys, &max_sub_key, nullptr, &values,
                  &max_name, &max_data, nullptr, nullptr),
        ERROR_SUCCESS);
    EXPECT_EQ(sub_keys, 2u); // sub-keys of sub-keys do not count
    // 20 characters, longer than the 15 of "NewReportDialog".
    EXPECT_EQ(max_sub_key, std::strlen("generationDoneDialog"));
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(max_name, std::strlen("RootDirectory"));
    EXPECT_EQ(max_data, std::strlen("/opt/brimvale") + 1);

    std::vector<std::string> key_names, value_names;
    char name[64];
    DWORD name_size = sizeof name;
    // Each call rewrites name_size with the length it returned, so the increment resets it to the
    // buffer size. The loop ends at the first code that is not success.
    for (DWORD index = 0;
         RegEnumKeyExA(key.get(), index, name, &name_size, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
         ++index, name_size = sizeof name) {
        EXPECT_EQ(name_size, std::strlen(name));
        key_names.emplace_back(name);
    }
    DWORD type = REG_NONE;
    for (DWORD index = 0;
         RegEnumValueA(key.get(), index, name, &name_size, nullptr, &type, nullptr, nullptr) == ERROR_SUCCESS;
         ++index, name_size = sizeof name)
        value_names.emplace_back(name);
    // The order ignores case. "generationDoneDialog" comes before "NewReportDialog" because g
    // comes before n; byte order would put 'N' first.
    EXPECT_EQ(key_names, (std::vector<std::string> { "generationDoneDialog", "NewReportDialog" }));
    EXPECT_EQ(value_names, (std::vector<std::string> { "Answer", "group", "RootDirectory" }));
    name_size = sizeof name;
    // Indexes start at 0, so index 2 is one past the two sub-keys and index 3 is one past the
    // three values.
    EXPECT_EQ(RegEnumKeyExA(key.get(), 2, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumValueA(key.get(), 3, name, &name_size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST_F(registry_test, deleting_keys_with_and_without_sub_keys)
{
    auto product = create_key(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer");
    auto dialog = create_key(product.get(), "NewReportDialog");
    ASSERT_EQ(set_string(dialog.get(), "0", "/reports"), ERROR_SUCCESS);
    create_key(dialog.get(), "Locations");

    // A key with sub-keys stays, whole.
    EXPECT_EQ(RegDeleteKeyA(product.get(), "NewReportDialog"), ERROR_ACCESS_DENIED);
    // The refused delete left the value in place.
    EXPECT_EQ(query(dialog.get(), "0").status, ERROR_SUCCESS);

    EXPECT_EQ(RegDeleteKeyA(dialog.get(), "Locations"), ERROR_SUCCESS);
    // Once its only sub-key is gone, the key deletes, even under a differently cased name.
    EXPECT_EQ(RegDeleteKeyA(product.get(), "newreportdialog"), ERROR_SUCCESS);
    key_ptr gone;
    EXPECT_EQ(open_key(product.get(), "NewReportDialog", gone), ERROR_FILE_NOT_FOUND);
    // A handle to a deleted key reports it; a key of the same name made later is another key.
    create_key(product.get(), "NewReportDialog");
    // The old handle still points at the deleted key, not at the new key of the same name, so it
    // reports ERROR_KEY_DELETED.
    EXPECT_EQ(query(dialog.get(), "0").status, ERROR_KEY_DELETED);

    // A tree goes with everything below it; without a sub-key only the contents go.
    create_key(product.get(), "GenerationDoneDialog\\Deeper\\Deepest");
    ASSERT_EQ(set_dword(product.get(), "Kept", 1), ERROR_SUCCESS);
    // RegDeleteTreeA with a full path removes the key and everything below it.
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer\\GenerationDoneDialog"), ERROR_SUCCESS);
    EXPECT_EQ(open_key(product.get(), "GenerationDoneDialog\\Deeper", gone), ERROR_FILE_NOT_FOUND);
    // A null sub-key empties `product` of its sub-keys and values, including "Kept", and leaves
    // the key itself.
    EXPECT_EQ(RegDeleteTreeA(product.get(), nullptr), ERROR_SUCCESS);
    key_ptr still_there;
    EXPECT_EQ(open_key(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer", still_there), ERROR_SUCCESS);
    EXPECT_EQ(value_count(still_there.get()), 0u);

    // The roots themselves are never removed.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
    // Emptying a root is allowed and succeeds. Software is made again afterwards to show the root
    // still takes keys.
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, nullptr), ERROR_SUCCESS);
    create_key(HKEY_LOCAL_MACHINE, "Software");
}

TEST_F(registry_test, open_handles_stay_with_their_store)
{
    auto first_store_key = create_key(HKEY_CURRENT_USER, "Software\\Brimvale");
    {
        // Writes through the earlier handle still reach the first store. Opens by path reach the
        // new one.
        temp_registry other; // BRIMVALE_REGISTRY now names another file
        ASSERT_EQ(set_string(first_store_key.get(), "Where", "first"), ERROR_SUCCESS);
        key_ptr absent;
        EXPECT_EQ(open_key(HKEY_CURRENT_USER, "Software\\Brimvale", absent), ERROR_FILE_NOT_FOUND);
        auto other_key = create_key(HKEY_CURRENT_USER, "Software\\Brimvale");
        ASSERT_EQ(set_string(other_key.get(), "Where", "second"), ERROR_SUCCESS);
    }
    key_ptr reopened;
    ASSERT_EQ(open_key(HKEY_CURRENT_USER, "Software\\Brimvale", reopened), ERROR_SUCCESS);
    // After the block the path opens the first store again. It holds the "first" written through
    // the old handle, and not the other store's "second".
    EXPECT_EQ(query(reopened.get(), "Where").data, string_bytes("first"));
}

TEST_F(registry_test, invalid_handles_and_arguments_are_refused)
{
    // Casting through LONG and intptr_t sign-extends the 32-bit value into the pointer.
    auto const unknown_root = reinterpret_cast<HKEY>(static_cast<std::intptr_t>(static_cast<LONG>(0x80000003)));
    key_ptr result;
    EXPECT_EQ(open_key(nullptr, "Software", result), ERROR_INVALID_HANDLE);
    EXPECT_EQ(open_key(unknown_root, "Software", result), ERROR_INVALID_HANDLE);
    // The handle is released from its key_ptr so it can be closed twice by hand. The second close
    // must report ERROR_INVALID_HANDLE.
    HKEY closed = create_key(HKEY_CURRENT_USER, "Software").release();
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
    // Closing a root handle succeeds.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);

    DWORD const short_number = 1;
    // A REG_DWORD value given only 2 bytes is refused.
    EXPECT_EQ(
        RegSetValueExA(HKEY_CURRENT_USER, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&short_number), 2),
        ERROR_INVALID_PARAMETER);
    // Null data with a non-zero size is refused.
    EXPECT_EQ(RegSetValueExA(HKEY_CURRENT_USER, "Data", 0, REG_BINARY, nullptr, 4), ERROR_INVALID_PARAMETER);
    // A null pointer for the resulting key is refused.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(registry_test, a_store_that_cannot_be_written_gives_access_denied)
{
    auto key = create_key(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer");
    ASSERT_EQ(set_string(key.get(), "RootDirectory", "/opt/brimvale"), ERROR_SUCCESS);
    // Closes this handle before the store's owner and modes change.
    key.reset();
    auto const folder = registry.path().parent_path();
    // As root, the child runs as another user, so the store is given to that user and only the
    // modes limit it. Otherwise the test's own user is used.
    auto const child_user = geteuid() == 0 ? uid_t { 65534 } : geteuid();

    // The setups are: a read-only file in a writable folder; a writable file in a read-only
    // folder; and a path with no file, inside a read-only folder.
    enum class setup { read_only_file, read_only_folder, missing_file_in_read_only_folder };
    for (auto how : { setup::read_only_file, setup::read_only_folder, setup::missing_file_in_read_only_folder }) {
        auto store = registry.path();
        ASSERT_EQ(chown(store.c_str(), child_user, static_cast<gid_t>(-1)), 0);
        ASSERT_EQ(chmod(store.c_str(), how == setup::read_only_file ? 0444 : 0644), 0);
        if (how == setup::missing_file_in_read_only_folder)
            store = folder / "new.db";
        // The folder is read-only in every setup except the first.
        ASSERT_EQ(chmod(folder.c_str(), how == setup::read_only_file ? 0755 : 0555), 0);

        // The lambda runs in a child process, and its vector of codes comes back to the parent.
        auto const codes = in_unprivileged_child([&] {
            setenv("BRIMVALE_REGISTRY", store.c_str(), 1);
            HKEY product = nullptr;
            std::vector<LSTATUS> results;
            results.push_back(RegCreateKeyExA(
                HKEY_LOCAL_MACHINE, "Software\\Other", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &product, nullptr));
            results.push_back(set_string(HKEY_LOCAL_MACHINE, "Value", "x"));
            results.push_back(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Software"));
            // A file that does not exist has nothing to read, so the read is checked only for the
            // other two setups.
            if (how != setup::missing_file_in_read_only_folder) {
                // Reading still works.
                char text[32];
                DWORD size = sizeof text;
                results.push_back(RegGetValueA(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer", "RootDirectory",
                    RRF_RT_REG_SZ, nullptr, text, &size));
            }
            return results;
        });
        // The folder is made writable again before checking, so the next setup and the fixture's
        // cleanup can work in it.
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
        std::vector<LSTATUS> expected { ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED };
        if (how != setup::missing_file_in_read_only_folder)
            expected.push_back(ERROR_SUCCESS);
        EXPECT_EQ(codes, expected) << "setup " << static_cast<int>(how);
    }
    // Nothing was lost or changed.
    key_ptr product;
    ASSERT_EQ(open_key(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer", product), ERROR_SUCCESS);
    EXPECT_EQ(query(product.get(), "RootDirectory").data, string_bytes("/opt/brimvale"));
    // No attempt made new.db, and the value written before the setups is unchanged.
    EXPECT_FALSE(std::filesystem::exists(folder / "new.db"));
}

TEST_F(registry_test, two_processes_writing_at_once_lose_nothing)
{
    constexpr int values_per_writer = 200;
    constexpr int writers = 2;
    // The writers start together when the parent closes the pipe.
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    std::vector<pid_t> children;
    for (int writer = 0; writer < writers; ++writer) {
        pid_t const child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(start[1]);
            char ignored;
            // Reading 0 bytes means end of file, which is the start signal. Any byte read means a
            // stray write, and the child exits with code 3.
            if (read(start[0], &ignored, 1) != 0)
                _exit(3);
            for (int index = 0; index < values_per_writer; ++index) {
                // Names such as "1-37" keep the two writers' values apart at the shared root.
                auto const name = std::to_string(writer) + "-" + std::to_string(index);
                HKEY key = nullptr;
                // Each writer also creates keys on the shared path and its own sub-keys.
                auto const path
                    = "Software\\Shared\\Writer" + std::to_string(writer) + "\\" + std::to_string(index % 10);
                // index % 10 sends each writer's values into 10 sub-keys. Writer 1, index 37
                // writes "1-37" into Software\Shared\Writer1\7. Any failed step ends the child
                // with code 1.
                if (RegCreateKeyExA(
                        HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr)
                        != ERROR_SUCCESS
                    || set_string(HKEY_LOCAL_MACHINE, name.c_str(), name) != ERROR_SUCCESS
                    || set_dword(key, name.c_str(), static_cast<DWORD>(index)) != ERROR_SUCCESS)
                    _exit(1);
                RegCloseKey(key);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    // Closing the parent's write end releases both children at once.
    close(start[0]);
    close(start[1]);
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed";
    }

    // The root must hold all 2 × 200 = 400 values, with none lost to the other writer.
    EXPECT_EQ(value_count(HKEY_LOCAL_MACHINE), static_cast<DWORD>(writers * values_per_writer));
    for (int writer = 0; writer < writers; ++writer)
        for (int index = 0; index < values_per_writer; ++index) {
            auto const name = std::to_string(writer) + "-" + std::to_string(index);
            ASSERT_EQ(query(HKEY_LOCAL_MACHINE, name.c_str()).data, string_bytes(name)) << name;
            DWORD number = 0;
            DWORD size = sizeof number;
            // Built by the same formula as in the writer, so each DWORD is looked for where it was
            // written.
            auto const path = "Software\\Shared\\Writer" + std::to_string(writer) + "\\" + std::to_string(index % 10);
            ASSERT_EQ(
                RegGetValueA(HKEY_LOCAL_MACHINE, path.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &number, &size),
                ERROR_SUCCESS)
                << path << " " << name;
            EXPECT_EQ(number, static_cast<DWORD>(index));
        }
}

// A store named by BRIMVALE_REGISTRY in a folder that does not exist is a mistaken setting: no
// folder is made, and the failure names the folder. The default store's own folder is made.
TEST_F(registry_test, only_the_default_store_gets_its_folder_made)
{
    auto const scratch = registry.path().parent_path();
    auto const missing = scratch / "nonexistent";
    // The folder for this store does not exist.
    setenv("BRIMVALE_REGISTRY", (missing / "x.db").c_str(), 1);
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(set_string(HKEY_CURRENT_USER, "Value", "x"), ERROR_PATH_NOT_FOUND);
    // The failed calls did not create the folder.
    EXPECT_FALSE(std::filesystem::exists(missing));
    // The message for ERROR_PATH_NOT_FOUND names both the missing folder and the store path.
    auto const text = registry_store_failure(ERROR_PATH_NOT_FOUND);
    EXPECT_NE(text.find("the folder " + missing.string() + " of the registry store " + (missing / "x.db").string()
                  + " does not exist"),
        std::string::npos)
        << text;
    // Reading a store that is not there sees an empty store.
    EXPECT_EQ(query(HKEY_CURRENT_USER, "Value").status, ERROR_FILE_NOT_FOUND);

    // With the variable unset, the store goes under XDG_CONFIG_HOME as brimvale/registry.db, and
    // its folders are created.
    unsetenv("BRIMVALE_REGISTRY");
    // An empty saved value means unset, and it is restored as unset.
    std::string const old_config = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    EXPECT_EQ(set_string(HKEY_CURRENT_USER, "Value", "x"), ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(scratch / "config" / "brimvale" / "registry.db"));
    if (old_config.empty())
        unsetenv("XDG_CONFIG_HOME");
    else
        setenv("XDG_CONFIG_HOME", old_config.c_str(), 1);
    // Points the variable back at the fixture's store for the rest of the run.
    setenv("BRIMVALE_REGISTRY", registry.path().c_str(), 1);
}

// Another process holds the store's file locked beyond the wait: calls fail as busy, not as a
// store that could not be written, and the words say so.
TEST_F(registry_test, a_store_locked_beyond_the_wait_fails_as_busy)
{
    ASSERT_EQ(set_string(HKEY_CURRENT_USER, "Before", "x"), ERROR_SUCCESS);
    // `locked` tells the parent that the lock is held; closing `release` tells the holder to let
    // go.
    int locked[2];
    int release[2];
    ASSERT_EQ(pipe(locked), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t const holder = fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // A write lock on the whole file, as no reader or writer of the store can share it.
        int fd = open(registry.path().c_str(), O_RDWR);
        // The zeroed struct gives a start of 0 and a length of 0, which reaches to the end of the
        // file. F_SETLK fails at once instead of waiting if the lock cannot be had.
        struct flock whole { };
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (fd < 0 || fcntl(fd, F_SETLK, &whole) != 0)
            _exit(1);
        // The holder closes its own write end of `release`, so its read sees end of file once the
        // parent closes its end.
        close(release[1]);
        if (write(locked[1], "L", 1) != 1)
            _exit(1);
        char ignored;
        static_cast<void>(read(release[0], &ignored, 1)); // until the parent closes its end
        _exit(0);
    }
    // Each side closes the pipe ends it does not use.
    close(locked[1]);
    close(release[0]);
    char signal = 0;
    // The parent waits for the "L" byte, so the caller starts only once the lock is held.
    ASSERT_EQ(read(locked[0], &signal, 1), 1) << "the lock was not taken";

    pid_t const caller = fork();
    ASSERT_GE(caller, 0);
    if (caller == 0) {
        // A fresh process, so its connection takes this wait.
        setenv("BRIMVALE_REGISTRY_WAIT_MS", "100", 1);
        LSTATUS written = set_string(HKEY_CURRENT_USER, "During", "x");
        LSTATUS read_status = query(HKEY_CURRENT_USER, "Before").status;
        // The exit code is 0 only if both the write and the read reported ERROR_BUSY.
        _exit(written == ERROR_BUSY && read_status == ERROR_BUSY ? 0 : 1);
    }
    int status = 0;
    // The parent waits for the caller before closing `release`, so both of the caller's calls
    // happen while the lock is held.
    ASSERT_EQ(waitpid(caller, &status, 0), caller);
    // End of file lets the holder exit, and the lock goes with its process.
    close(release[1]);
    close(locked[0]);
    int holder_status = 0;
    ASSERT_EQ(waitpid(holder, &holder_status, 0), holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a locked store did not answer ERROR_BUSY";

    auto const text = registry_store_failure(ERROR_BUSY);
    EXPECT_NE(text.find(registry.path().string() + " is locked by another process for longer than"), std::string::npos)
        << text;
    // The text of a win32_error is the decimal code on one line, then the message.
    EXPECT_EQ(win32_error(ERROR_BUSY).what(), std::string("win32 error 170\nThe requested resource is in use."));
    // With the holder gone, the same store takes writes again.
    EXPECT_EQ(set_string(HKEY_CURRENT_USER, "After", "x"), ERROR_SUCCESS) << "the lock's end frees the store";
}

} // namespace
