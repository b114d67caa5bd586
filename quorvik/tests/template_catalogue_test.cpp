// The template catalogue built from a fresh root directory through the registry store and the
// configuration component: creation of the file, the default template, a filled catalogue left
// alone, and every error of construction.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <sstream>

#include "catalogue/template_catalogue.h"
#include "common/utf.h"
#include "common/win32_error.h"
#include "platform/com_error.h"
#include "platform/registry_key.h"
#include "platform/variant.h"
#include "reportcfg/classes.h"
#include "testing/temp_registry.h"

namespace fs = std::filesystem;

namespace {

// Binary read so tests compare bytes exactly, CR included; a missing file reads as empty.
std::string read_file(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

void write_file(const fs::path& path, std::string_view text)
{
    // Writes the bytes as given, with no line-end translation and no added newline.
    std::ofstream(path, std::ios::binary) << text;
}

class template_catalogue_test : public ::testing::Test {
protected:
    template_catalogue_test()
    {
        CoInitialize(nullptr);
        // Each test gets its own root under the registry's temporary directory holding only the
        // schema; the catalogue file and complete.xml are added per test.
        root = registry.path().parent_path() / "root";
        fs::create_directories(root);
        fs::copy_file(source_path("root/Profiles.xsd"), root / "Profiles.xsd");
        // BRIMVALE_DEBUG is pointed at a file of the test so the traces of the catalogue and
        // component can be read back; the earlier value is restored afterwards, an empty one by
        // unsetting the variable.
        debug_file = registry.path().parent_path() / "debug.txt";
        if (const char* old = std::getenv("BRIMVALE_DEBUG"))
            previous_debug = old;
        setenv("BRIMVALE_DEBUG", debug_file.c_str(), 1);
    }
    ~template_catalogue_test() override
    {
        if (previous_debug.empty())
            unsetenv("BRIMVALE_DEBUG");
        else
            setenv("BRIMVALE_DEBUG", previous_debug.c_str(), 1);
        CoUninitialize();
    }

    // Text with its terminating NUL, stored as a value of `type`.
    void set_root_value(DWORD type, std::string_view data)
    {
        // Copied into a std::string so c_str ends in a NUL, which the size counts: a root of
        // /tmp/r is stored as 7 bytes.
        std::string stored(data);
        registry_key_t::create(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer")
            .write_value("RootDirectory", type,
                std::span(reinterpret_cast<const BYTE*>(stored.c_str()), stored.size() + 1));
    }
    void set_root() { set_root_value(REG_SZ, root.string()); }

    // The catalogue file as a fresh Profiles object loads it: name and type of each profile.
    std::vector<std::pair<std::u16string, std::u16string>> stored_templates()
    {
        com_ptr<IProfiles> profiles;
        // A new collection loaded from the file shows what reached the disk, not what the
        // catalogue holds in memory.
        EXPECT_EQ(CoCreateInstance(CLSID_Profiles, nullptr, CLSCTX_ALL, IProfiles::iid, profiles.put_void()), S_OK);
        auto file = profiles.query<IPersistFile>();
        const auto name = to_utf16((root / "report_templates.xml").string());
        check(file->Load(name.c_str(), STGM_READ));
        LONG count = 0;
        check(profiles->get_count(&count));
        std::vector<std::pair<std::u16string, std::u16string>> result;
        for (LONG i = 0; i < count; ++i) {
            com_ptr<IProfile> profile;
            // Items are fetched by a numeric VARIANT index from 0 to count - 1.
            variant_t index(i);
            check(profiles->item(index.get(), profile.put()));
            bstr_t profile_name, type;
            check(profile->get_name(profile_name.put()));
            check(profile->get_type(type.put()));
            result.emplace_back(profile_name.str(), type.str());
        }
        return result;
    }

    temp_registry registry { "libreportcfg.so" };
    fs::path root;
    fs::path debug_file;
    std::string previous_debug;
};

TEST_F(template_catalogue_test, first_start_creates_the_catalogue_with_complete)
{
    // No catalogue file exists yet, so construction must take the missing-file path and build
    // Complete from complete.xml.
    fs::copy_file(source_path("root/complete.xml"), root / "complete.xml");
    set_root();
    template_catalogue_t catalogue;

    EXPECT_EQ(catalogue.root_directory, root);
    // The component writes its own traces to the same output; these two lines come together.
    EXPECT_NE(
        read_file(debug_file).find("report_templates.xml file missing or corrupted.\ncreating a new template...\n"),
        std::string::npos);
    // The stored type is complete.xml with its LF characters removed, so the expectation is built
    // the same way.
    std::string joined = read_file(root / "complete.xml");
    std::erase(joined, '\n');
    ASSERT_NE(joined.find("<Section Id=\"Bandwidth\""), std::string::npos);
    const auto stored = stored_templates();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, u"Complete");
    EXPECT_EQ(stored[0].second, to_utf16(joined));
    LONG count = 0;
    // The catalogue's own collection agrees with the saved file: one profile.
    check(catalogue.profiles->get_count(&count));
    EXPECT_EQ(count, 1);
}

TEST_F(template_catalogue_test, empty_catalogue_is_filled_and_line_ends_are_dropped)
{
    struct line_end_case {
        const char* name;
        const char* complete;
    };
    // Each case gives the same XML with different line ends; all must give the same stored type,
    // keeping the two-space indent and dropping only CR and LF.
    const line_end_case cases[] = {
        { "CR LF", "<ReportType>\r\n  <Section Id=\"Summary\"/>\r\n</ReportType>\r\n" },
        { "LF", "<ReportType>\n  <Section Id=\"Summary\"/>\n</ReportType>\n" },
        { "no final line end", "<ReportType>\n  <Section Id=\"Summary\"/>\n</ReportType>" },
    };
    set_root();
    for (const auto& c : cases) {
        // Each pass starts from a present but empty catalogue, so the fill path runs and the
        // missing-file trace must not appear.
        write_file(root / "report_templates.xml", "<Profiles/>");
        write_file(root / "complete.xml", c.complete);
        // Removing the debug file leaves only this pass's traces to search.
        fs::remove(debug_file);
        template_catalogue_t catalogue;
        const auto stored = stored_templates();
        ASSERT_EQ(stored.size(), 1u) << c.name;
        EXPECT_EQ(stored[0].second, u"<ReportType>  <Section Id=\"Summary\"/></ReportType>") << c.name;
        EXPECT_EQ(read_file(debug_file).find("report_templates.xml file missing"), std::string::npos)
            << c.name << ": an existing file is not reported missing";
    }
}

TEST_F(template_catalogue_test, filled_catalogue_is_neither_changed_nor_saved)
{
    set_root(); // and no complete.xml: it must not be needed
    // Made through the component, so the file is exactly what it writes.
    {
        // This collection is released when the block ends, before the catalogue is built.
        com_ptr<IProfiles> profiles;
        check(CoCreateInstance(CLSID_Profiles, nullptr, CLSCTX_ALL, IProfiles::iid, profiles.put_void()));
        com_ptr<IProfile> profile;
        check(profiles->add(make_bstr(u"Weekly").get(), profile.put()));
        check(profile->put_type(make_bstr(u"<ReportType/>").get()));
        const auto name = to_utf16((root / "report_templates.xml").string());
        check(profiles.query<IPersistFile>()->Save(name.c_str(), FALSE));
    }
    const std::string before = read_file(root / "report_templates.xml");
    // The modification time is compared as well, since rewriting identical content would still
    // change it.
    const auto written = fs::last_write_time(root / "report_templates.xml");
    template_catalogue_t catalogue;
    EXPECT_EQ(read_file(root / "report_templates.xml"), before);
    EXPECT_EQ(fs::last_write_time(root / "report_templates.xml"), written);
    const auto stored = stored_templates();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].first, u"Weekly");
}

TEST_F(template_catalogue_test, registry_errors_carry_the_registry_code)
{
    struct registry_case {
        const char* name;
        std::function<void()> prepare;
        LONG code;
    };
    // The cases run in order on the same store, each building on what the previous one left: no
    // key, then an empty key, then a REG_BINARY value, then a REG_DWORD replacing it.
    const registry_case cases[] = {
        { "no key", [] {}, ERROR_FILE_NOT_FOUND },
        { "no value",
            [] { registry_key_t::create(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer"); },
            ERROR_FILE_NOT_FOUND },
        { "binary value", [this] { set_root_value(REG_BINARY, root.string()); }, ERROR_INVALID_DATATYPE },
        { "number value",
            [] {
                registry_key_t::create(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer")
                    .write_dword("RootDirectory", 1);
            },
            ERROR_INVALID_DATATYPE },
    };
    for (const auto& c : cases) {
        c.prepare();
        try {
            template_catalogue_t catalogue;
            ADD_FAILURE() << c.name << ": construction succeeded";
        } catch (const win32_error& error) {
            EXPECT_EQ(error.code(), c.code) << c.name;
            // rfind from position 0 checks that the message starts with win32 error followed by
            // the decimal code.
            EXPECT_EQ(std::string(error.what()).rfind("win32 error " + std::to_string(c.code), 0), 0u) << c.name;
        }
    }
    // No failing case may leave a catalogue file behind.
    EXPECT_FALSE(fs::exists(root / "report_templates.xml"));
}

TEST_F(template_catalogue_test, expandable_root_is_used_unexpanded)
{
    // A folder whose name looks like an environment reference: the stored text names it as is.
    const fs::path literal = root / "%HOME%";
    fs::create_directories(literal);
    fs::copy_file(source_path("root/Profiles.xsd"), literal / "Profiles.xsd");
    fs::copy_file(source_path("root/complete.xml"), literal / "complete.xml");
    // Stored as REG_EXPAND_SZ, yet the catalogue must use the text unexpanded, so root_directory
    // is the literal folder and the file appears there.
    set_root_value(REG_EXPAND_SZ, literal.string());
    template_catalogue_t catalogue;
    EXPECT_EQ(catalogue.root_directory, literal);
    EXPECT_TRUE(fs::exists(literal / "report_templates.xml"));
}

TEST_F(template_catalogue_test, missing_complete_xml_leaves_the_empty_catalogue)
{
    set_root();
    try {
        template_catalogue_t catalogue;
        FAIL() << "complete.xml is missing";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "complete.xml not present.");
    }
    // The empty catalogue is written before complete.xml is found missing, and is left as it is.
    EXPECT_EQ(read_file(root / "report_templates.xml"), "<Profiles/>");
}

TEST_F(template_catalogue_test, damaged_catalogue_fails_with_the_component_description)
{
    set_root();
    // A truncated element makes the file fail to parse, and the error must keep the component's
    // description.
    write_file(root / "report_templates.xml", "<Profiles><Profile");
    try {
        template_catalogue_t catalogue;
        FAIL() << "a damaged catalogue must not load";
    } catch (const com_error& error) {
        EXPECT_TRUE(error.has_description());
        // The description must mention the parse error; the message is printed when it does not.
        EXPECT_NE(std::string(error.what()).find("parse error"), std::string::npos) << error.what();
    }
}

} // namespace
