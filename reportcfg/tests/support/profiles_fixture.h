// A component test with the product's root directory in the registry (the repository's root/,
// which holds Profiles.xsd), a scratch folder of its own, and the shared recorder for message boxes.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/bstr.h"
#include "platform/registry_key.h"
#include "platform/variant.h"
#include "platform/window.h"
#include "testing/message_boxes.h"
#include "reportcfg/iprofiles.h"
#include "support/component_fixture.h"

// Before each test body runs, the test gets its own scratch folder and has RootDirectory pointed
// at the repository's root folder; the destructor removes the folder again.
class profiles_test_base : public component_test {
protected:
    profiles_test_base()
    {
        std::random_device random;
        // A random number in the folder name keeps separate runs and separate tests from writing
        // into the same scratch folder.
        folder = std::filesystem::temp_directory_path() / ("reportcfg-profiles-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
        set_root_directory(source_path("root").string());
    }
    ~profiles_test_base() override
    {
        std::error_code ignored;
        // The error_code overload means a failed removal is ignored instead of throwing from a
        // destructor.
        std::filesystem::remove_all(folder, ignored);
    }

    // REG_DWORD writes a number instead of the text.
    static void set_root_directory(const std::string& root, DWORD type = REG_SZ)
    {
        auto key = registry_key_t::create(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer");
        // With REG_DWORD the root argument is ignored and the fixed number 1234 is written, so a
        // test can give the value the wrong type; any other type writes the root text with that
        // type.
        if (type == REG_DWORD)
            key.write_dword("RootDirectory", 1234);
        else
            key.write_string("RootDirectory", root, type);
    }

    std::string file(const std::string& name) const { return (folder / name).string(); }
    std::u16string wide_file(const std::string& name) const { return to_utf16(file(name)); }

    static std::string read_file(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file as bytes; a file that cannot be opened yields an empty string
        // rather than an error.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static void write_file(const std::string& path, const std::string& text)
    {
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete when the call returns.
        std::ofstream(path, std::ios::binary) << text;
    }

    std::filesystem::path folder;
};

// Text values at the interfaces.
inline std::u16string text_of(IProfile* profile, HRESULT (IProfile::*getter)(BSTR*))
{
    bstr_t value;
    EXPECT_EQ((profile->*getter)(value.put()), S_OK);
    return value.str();
}

inline com_ptr<IProfile> item(IProfiles* profiles, const variant_t& index)
{
    com_ptr<IProfile> profile;
    EXPECT_EQ(profiles->item(index.get(), profile.put()), S_OK);
    return profile;
}

inline com_ptr<IProfile> add(IProfiles* profiles, std::u16string_view name)
{
    com_ptr<IProfile> profile;
    EXPECT_EQ(profiles->add(bstr_t(name).get(), profile.put()), S_OK);
    return profile;
}

inline LONG count_of(IProfiles* profiles)
{
    // The count starts at -1 so that a get_count which fails without writing is visible, and
    // names_of then loops zero times.
    LONG count = -1;
    EXPECT_EQ(profiles->get_count(&count), S_OK);
    return count;
}

// The names of all profiles, in collection order.
inline std::vector<std::u16string> names_of(IProfiles* profiles)
{
    std::vector<std::u16string> names;
    // Indices go from 0 to count minus one, passed as integer variants; each profile is fetched
    // afresh only to read its name.
    for (LONG i = 0, n = count_of(profiles); i < n; ++i)
        names.push_back(text_of(item(profiles, variant_t(i)).get(), &IProfile::get_name));
    return names;
}
