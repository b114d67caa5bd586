#include "platform/xml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "common/utf.h"
#include "platform/com_error.h"

namespace {

constexpr char16_t xsi_namespace[] = u"http://www.w3.org/2001/XMLSchema-instance";

// Found beside this source file, so the tests run from any working folder.
std::string fixture(const std::string& name)
{
    return (std::filesystem::path(__FILE__).parent_path() / "data" / "xml" / name).string();
}

std::string read_text(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string utf8(const std::u16string& text)
{
    return to_utf8(text);
}

// A private folder for files a test writes.
class xml_files : public ::testing::Test {
protected:
    xml_files()
    {
        std::random_device random;
        folder = std::filesystem::temp_directory_path() / ("brimvale-xml-" + std::to_string(random()));
        std::filesystem::create_directories(folder);
    }
    ~xml_files() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string file(const std::string& name) const { return (folder / name).string(); }

    std::filesystem::path folder;
};

xml::document_t parsed(std::string_view text)
{
    xml::document_t document;
    EXPECT_TRUE(document.load_xml(text)) << utf8(document.parse_error().description());
    return document;
}

xml::schema_cache_t profiles_schema()
{
    xml::schema_cache_t schemas;
    schemas.add(u"", fixture("profiles.xsd"));
    return schemas;
}

} // namespace

TEST(xml_element, attributes_absent_empty_and_replaced)
{
    auto document = parsed(R"(<Profile Name="Weekly" Empty=""/>)");
    auto profile = *document.document_element();
    EXPECT_EQ(profile.get_attribute(u"Missing"), std::nullopt);
    EXPECT_EQ(profile.get_attribute(u"Empty"), u"");
    EXPECT_EQ(profile.get_attribute(u"Name"), u"Weekly");

    profile.set_attribute(u"Name", u"Daily & <more>");
    profile.set_attribute(u"Report", u"");
    EXPECT_EQ(profile.get_attribute(u"Report"), u"");
    profile.remove_attribute(u"Empty");
    profile.remove_attribute(u"NeverThere");
    EXPECT_EQ(profile.get_attribute(u"Empty"), std::nullopt);

    auto reloaded = parsed(utf8(document.xml()));
    auto again = *reloaded.document_element();
    EXPECT_EQ(again.get_attribute(u"Name"), u"Daily & <more>");
    EXPECT_EQ(again.get_attribute(u"Report"), u"");
    EXPECT_EQ(again.get_attribute(u"Empty"), std::nullopt);
}

TEST(xml_element, xsi_nil_on_new_child_uses_root_binding)
{
    auto document = parsed(R"(<?xml version="1.0"?><Profiles xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"/>)");
    auto root = *document.document_element();
    // Filled before it is appended, as the persistence code does.
    auto child = document.create_element(u"TimeRange");
    child.set_attribute(u"xsi:nil", u"true");
    root.append_child(child);
    EXPECT_EQ(child.get_attribute(u"xsi:nil"), u"true");
    EXPECT_EQ(child.get_attribute_ns(xsi_namespace, u"nil"), u"true");
    EXPECT_EQ(utf8(document.xml()),
        "<?xml version=\"1.0\"?>\n<Profiles xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<TimeRange xsi:nil=\"true\"/></Profiles>\n");

    child.remove_attribute(u"xsi:nil");
    EXPECT_EQ(child.get_attribute(u"xsi:nil"), std::nullopt);
    EXPECT_EQ(utf8(child.xml()), "<TimeRange/>");
}

TEST(xml_element, xsi_nil_without_any_binding_declares_the_namespace)
{
    xml::document_t document;
    auto root = document.create_element(u"ExportOptions");
    document.append_child(root);
    root.set_attribute(u"xsi:nil", u"true");
    EXPECT_EQ(root.get_attribute_ns(xsi_namespace, u"nil"), u"true");
    auto reloaded = parsed(utf8(document.xml()));
    EXPECT_EQ(reloaded.document_element()->get_attribute_ns(xsi_namespace, u"nil"), u"true");
}

TEST(xml_element, get_elements_by_tag_name_is_in_document_order)
{
    // The deeper TimeRange comes first in the text, so it comes first in the list.
    auto document = parsed("<Profile><ExportOptions><Inner><TimeRange Id='deep'/></Inner></ExportOptions>"
                           "<TimeRange Id='direct'/><Other/></Profile>");
    auto profile = *document.document_element();
    auto found = profile.get_elements_by_tag_name(u"TimeRange");
    ASSERT_EQ(found.length(), 2u);
    EXPECT_EQ(found.item(0).get_attribute(u"Id"), u"deep");
    EXPECT_EQ(found.item(1).get_attribute(u"Id"), u"direct");
    EXPECT_THROW(found.item(2), com_error);
    EXPECT_EQ(profile.get_elements_by_tag_name(u"Missing").length(), 0u);
    EXPECT_EQ(document.get_elements_by_tag_name(u"Profile").length(), 1u);
    EXPECT_EQ(profile.get_elements_by_tag_name(u"*").length(), 5u);
}

TEST(xml_element, select_single_node_looks_at_direct_children_only)
{
    auto document = parsed("<Profile><ExportOptions><TimeRange Id='deep'/></ExportOptions>"
                           "<TimeRange Id='first'/><TimeRange Id='second'/></Profile>");
    auto profile = *document.document_element();
    auto direct = profile.select_single_node(u"TimeRange");
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->get_attribute(u"Id"), u"first");
    EXPECT_EQ(profile.select_single_node(u"Inner"), std::nullopt);
    EXPECT_EQ(direct->owner_document().document_element()->tag_name(), u"Profile");
}

TEST(xml_document, load_missing_file_describes_it)
{
    xml::document_t document;
    std::string path = fixture("no-such-file.xml");
    EXPECT_FALSE(document.load(path));
    const auto& error = document.parse_error();
    EXPECT_EQ(static_cast<std::uint32_t>(error.code), 0x800485f4u);
    EXPECT_EQ(utf8(error.description()),
        "MSXML parse error 0x800485f4 at line 0(pos 0):cannot open the file: "
        "No such file or directory\nfile:"
            + path + "\nline:");
    EXPECT_EQ(document.document_element(), std::nullopt);
    try {
        error.raise();
        FAIL() << "raise returned";
    } catch (const com_error& e) {
        EXPECT_EQ(e.code(), error.code);
        EXPECT_EQ(e.record().description, error.description());
    }
}

TEST(xml_document, load_malformed_file_describes_the_line)
{
    xml::document_t document;
    ASSERT_TRUE(document.load_xml("<Old/>"));
    std::string path = fixture("malformed.xml");
    EXPECT_FALSE(document.load(path));
    EXPECT_EQ(utf8(document.parse_error().description()),
        "MSXML parse error 0x8004804c at line 3(pos 35):Opening and ending tag mismatch: Profile line 3 and "
        "Profil\nfile:"
            + path + "\nline:  <Profile Name=\"Weekly\"></Profil>");
    EXPECT_EQ(document.document_element(), std::nullopt);
    EXPECT_EQ(document.url(), u"");
}
