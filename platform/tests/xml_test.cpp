#include "platform/xml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "common/utf.h"
#include "platform/com_error.h"
#include "testing/temp_registry.h"

namespace {

constexpr char16_t xsi_namespace[] = u"http://www.w3.org/2001/XMLSchema-instance";

// Found in the source tree, so the tests run from any working folder whatever path the
// compiler was given for this file.
std::string fixture(const std::string& name)
{
    return source_path("platform/tests/data/xml/" + name).string();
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

// A file that cannot be read is no parse error: the system's code and words, with the path.
TEST(xml_document, load_missing_file_describes_it)
{
    xml::document_t document;
    std::string path = fixture("no-such-file.xml");
    EXPECT_FALSE(document.load(path));
    const auto& error = document.parse_error();
    EXPECT_EQ(error.code, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(error.is_parse_error());
    EXPECT_EQ(utf8(error.description()), "cannot open '" + path + "': No such file or directory");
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

// A parse error in a long line quotes a few characters on each side of the position, cut at
// character boundaries, in UTF-8 and in UTF-16 files alike.
TEST(xml_document, a_long_line_is_quoted_as_an_excerpt_around_the_position)
{
    auto utf16le = [](std::u16string_view text) {
        std::string bytes = "\xff\xfe";
        for (char16_t c : text) {
            bytes.push_back(static_cast<char>(c & 0xFF));
            bytes.push_back(static_cast<char>(c >> 8));
        }
        return bytes;
    };
    std::u16string repeated_before(300, u'\u00e9');
    std::u16string repeated_after(300, u'\u00fc');
    std::u16string line = u"<r a='" + repeated_before + u"<" + repeated_after + u"'/>";
    struct excerpt_case {
        const char* what;
        std::string bytes;
    };
    const excerpt_case cases[] = {
        { "UTF-8", "<?xml version=\"1.0\"?>\n" + to_utf8(line) + "\n" },
        { "UTF-16", utf16le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + line + u"\n") },
    };
    std::random_device random;
    std::string path = (std::filesystem::temp_directory_path() / ("long-line-" + std::to_string(random()) + ".xml"))
                           .string();
    for (auto const& c : cases) {
        std::ofstream(path, std::ios::binary) << c.bytes;
        xml::document_t document;
        EXPECT_FALSE(document.load(path)) << c.what;
        auto const& error = document.parse_error();
        EXPECT_EQ(error.line, 2) << c.what;
        EXPECT_EQ(error.linepos, 307) << c.what << ": the position of the \"<\"";
        EXPECT_EQ(error.srctext, u"..." + std::u16string(40, u'\u00e9') + u"<" + std::u16string(39, u'\u00fc') + u"...")
            << c.what << ": " << utf8(error.srctext);
    }
    std::filesystem::remove(path);
}

TEST(xml_document, validates_against_the_schema_while_loading)
{
    xml::document_t document;
    document.set_schemas(profiles_schema());
    ASSERT_TRUE(document.load(fixture("valid.xml"))) << utf8(document.parse_error().description());
    EXPECT_EQ(document.get_elements_by_tag_name(u"Profile").length(), 2u);
    EXPECT_EQ(document.url(), to_utf16(fixture("valid.xml")));

    std::string path = fixture("invalid.xml");
    EXPECT_FALSE(document.load(path));
    EXPECT_EQ(utf8(document.parse_error().description()),
        "MSXML parse error 0x8004874c at line 4(pos 11):Element 'Profile': The attribute 'Name' is required but "
        "missing.\nfile:"
            + path + "\nline:  <Profile><TimeRange/></Profile>");
    EXPECT_EQ(document.document_element(), std::nullopt);

    // Without validation the same file loads.
    document.set_validate_on_parse(false);
    EXPECT_TRUE(document.load(path));
}

TEST(xml_document, root_in_a_namespace_without_schema_does_not_validate)
{
    xml::document_t document;
    document.set_schemas(profiles_schema());
    EXPECT_FALSE(document.load_xml(R"(<Profiles xmlns="urn:other"/>)"));
    EXPECT_EQ(utf8(document.parse_error().reason), "no schema for the namespace 'urn:other'");
    EXPECT_TRUE(document.parse_error().failed());
}

TEST(xml_schema_cache, refuses_schemas_that_do_not_load)
{
    struct schema_case {
        std::string file;
        std::u16string namespace_uri;
        std::uint32_t code;
        std::string description;
    };
    const schema_case cases[] = {
        { fixture("no-such.xsd"), u"", 0x800485f4u, "No such file or directory" },
        { fixture("malformed.xml"), u"", 0x8004804cu,
            "line 3: Opening and ending tag mismatch: Profile line 3 and Profil" },
        { fixture("valid.xml"), u"", 0x800486ecu,
            "not a valid schema: The XML document '" + fixture("valid.xml") + "' is not a schema document." },
        { fixture("profiles.xsd"), u"urn:other", static_cast<std::uint32_t>(E_INVALIDARG),
            "its target namespace is '', not 'urn:other'" },
    };
    for (const auto& c : cases) {
        xml::schema_cache_t schemas;
        try {
            schemas.add(c.namespace_uri, c.file);
            ADD_FAILURE() << c.file << " was accepted";
        } catch (const com_error& e) {
            EXPECT_EQ(static_cast<std::uint32_t>(e.code()), c.code) << c.file;
            EXPECT_EQ(utf8(e.record().description), "cannot load schema '" + c.file + "': " + c.description);
        }
        EXPECT_FALSE(schemas.has(c.namespace_uri)) << c.file;
    }
}

TEST(xml_document, transform_node_with_included_stylesheet)
{
    auto data = parsed("<Report title='Caf\xc3\xa9'><Row>one</Row><Row>two &amp; three</Row></Report>");
    xml::document_t stylesheet;
    ASSERT_TRUE(stylesheet.load(fixture("report.xsl"))) << utf8(stylesheet.parse_error().description());
    // The stylesheet asks for ISO-8859-1, but the text handed back is UTF-8 and says so.
    EXPECT_EQ(data.transform_node(stylesheet),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<table "
        "title=\"Caf\xc3\xa9\"><tr>one</tr><tr>two &amp; three</tr></table>\n");

    xml::document_t text_stylesheet;
    ASSERT_TRUE(text_stylesheet.load(fixture("report_text.xsl")));
    EXPECT_EQ(data.transform_node(text_stylesheet), "Caf\xc3\xa9: 2 rows");
    // The source document is left as it was.
    EXPECT_EQ(data.document_element()->get_elements_by_tag_name(u"Row").length(), 2u);
}

TEST(xml_document, transform_node_reports_failures)
{
    auto data = parsed("<Report/>");
    struct failure_case {
        const char* body;
        std::string description;
    };
    const failure_case cases[] = {
        { "<xsl:value-of select='count(('/>",
            "the stylesheet does not compile: Invalid expression\ncompilation error: element value-of\n"
            "xsl:value-of : could not compile select expression 'count(('" },
        { "<xsl:message terminate='yes'>no data</xsl:message>", "the transformation failed: no data" },
    };
    for (const auto& c : cases) {
        auto stylesheet = parsed(std::string("<xsl:stylesheet version='1.0' "
                                             "xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>"
                                             "<xsl:template match='/'>")
            + c.body + "</xsl:template></xsl:stylesheet>");
        try {
            data.transform_node(stylesheet);
            ADD_FAILURE() << c.body << ": transform succeeded";
        } catch (const com_error& e) {
            EXPECT_EQ(e.code(), E_FAIL) << c.body;
            EXPECT_EQ(utf8(e.record().description), c.description) << c.body;
        }
    }
    EXPECT_THROW(data.transform_node(xml::document_t()), com_error);
}

TEST(xml_document, stylesheet_may_not_write_files)
{
    auto data = parsed("<Report/>");
    xml::document_t stylesheet;
    ASSERT_TRUE(stylesheet.load(fixture("writes_file.xsl")));
    try {
        data.transform_node(stylesheet);
        FAIL() << "transform succeeded";
    } catch (const com_error& e) {
        EXPECT_NE(
            utf8(e.record().description).find("write rights for written-by-stylesheet.txt denied"), std::string::npos)
            << utf8(e.record().description);
    }
    EXPECT_FALSE(std::filesystem::exists("written-by-stylesheet.txt"));
    EXPECT_FALSE(std::filesystem::exists(fixture("written-by-stylesheet.txt")));
}

// A stylesheet handed over with someone else's profile may not pull the user's other files into
// the report: it reads inside its own folder only, whatever path or link it names.
TEST_F(xml_files, stylesheet_reads_only_inside_its_folder)
{
    namespace fs = std::filesystem;
    auto write = [&](const std::string& name, const std::string& text) { std::ofstream(file(name)) << text; };
    auto stylesheet = [](const std::string& top, const std::string& body) {
        return "<xsl:stylesheet version='1.0' xmlns:xsl='http://www.w3.org/1999/XSL/Transform'>" + top
            + "<xsl:output method='text'/><xsl:template match='/'>" + body + "</xsl:template></xsl:stylesheet>";
    };
    auto value_of = [](const std::string& expression) { return "<xsl:value-of select=\"" + expression + "\"/>"; };
    fs::create_directories(folder / "templates" / "parts");
    write("private.xml", "<d>private</d>");
    write("outside.xsl", stylesheet("", "private"));
    write("templates/data.xml", "<d>inside</d>");
    write("templates/parts/row.xsl", stylesheet("", "row"));
    write("templates/parts/escape.xsl", stylesheet("<xsl:include href='../../outside.xsl'/>", "escape"));
    fs::create_symlink("../private.xml", folder / "templates" / "link.xml");
    fs::create_symlink("../outside.xsl", folder / "templates" / "link.xsl");
    fs::create_symlink("..", folder / "templates" / "up");
    auto data = parsed("<Report/>");

    // document() is refused by its name before anything is opened (libxslt's security
    // preferences); an include or import, read while the stylesheet compiles, where the file
    // opened really lies.
    const std::string by_name = "read rights for", where_it_lies = "it lies outside the folder";
    struct read_case {
        const char* what;
        std::string top, body;
        std::string output; // empty: the read is refused
        std::string refused, reason; // the name the failure gives, and why
    };
    const read_case cases[] = {
        { "a file beside the stylesheet", "", value_of("document('data.xml')/d"), "inside" },
        { "the stylesheet itself", "", value_of("count(document('')/*)"), "1" },
        { "an include in a subfolder", "<xsl:include href='parts/row.xsl'/>", "main", "main" },
        { "a relative path out of the folder", "", value_of("document('../private.xml')/d"), "", "private.xml",
            by_name },
        { "an absolute path", "", value_of("document('" + file("private.xml") + "')/d"), "", "private.xml", by_name },
        { "a link inside that leads out", "", value_of("document('link.xml')/d"), "", "link.xml", by_name },
        { "a folder link that leads out", "", value_of("document('up/private.xml')/d"), "", "private.xml", by_name },
        { "an include out of the folder", "<xsl:include href='../outside.xsl'/>", "main", "", "outside.xsl",
            where_it_lies },
        { "an import through a link", "<xsl:import href='link.xsl'/>", "main", "", "link.xsl", where_it_lies },
        { "an include that includes from outside", "<xsl:include href='parts/escape.xsl'/>", "main", "", "outside.xsl",
            where_it_lies },
    };
    for (const auto& c : cases) {
        write("templates/report.xsl", stylesheet(c.top, c.body));
        xml::document_t style;
        ASSERT_TRUE(style.load(file("templates/report.xsl"))) << c.what;
        try {
            std::string output = data.transform_node(style);
            EXPECT_EQ(output, c.output) << c.what;
            EXPECT_FALSE(c.output.empty()) << c.what << ": read " << output;
        } catch (const com_error& e) {
            std::string description = utf8(e.record().description);
            EXPECT_TRUE(c.output.empty()) << c.what << ": " << description;
            EXPECT_NE(description.find(c.refused), std::string::npos) << c.what << ": " << description;
            EXPECT_NE(description.find(c.reason), std::string::npos) << c.what << ": " << description;
            EXPECT_EQ(description.find("private</d>"), std::string::npos) << c.what;
        }
    }

    // A stylesheet made from text has no folder of its own: it reads nothing.
    auto from_text = parsed(stylesheet("", value_of("document('" + file("templates/data.xml") + "')/d")));
    EXPECT_THROW(data.transform_node(from_text), com_error);
}

// No entity is declared in anything the service reads, so none is ever loaded or expanded.
TEST(xml_document, entity_declarations_are_refused)
{
    xml::document_t document;
    EXPECT_FALSE(document.load(fixture("entity.xml")));
    EXPECT_EQ(document.parse_error().code, static_cast<HRESULT>(0x8004806f));
    EXPECT_EQ(utf8(document.parse_error().reason),
        "entity declarations are not accepted: the document declares the entity 'secret'");
    EXPECT_EQ(document.document_element(), std::nullopt);
    EXPECT_FALSE(document.load_xml(std::string_view("<!DOCTYPE r [<!ENTITY % p 'x'>]><r/>")));
    EXPECT_EQ(document.parse_error().code, static_cast<HRESULT>(0x8004806f));
    // A declaration of elements alone declares nothing to expand.
    EXPECT_TRUE(document.load_xml(std::string_view("<!DOCTYPE r [<!ELEMENT r EMPTY>]><r/>")));
}

TEST_F(xml_files, save_and_reload)
{
    auto document = parsed(R"(<?xml version="1.0"?><Profiles xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"/>)");
    auto root = *document.document_element();
    auto profile = root.append_child(document.create_element(u"Profile"));
    profile.set_attribute(u"Name", u"W\u00f6chentlich &");
    auto range = document.create_element(u"TimeRange");
    range.set_attribute(u"xsi:nil", u"true");
    profile.append_child(range);

    std::string path = file("profiles.xml");
    document.save(path);
    EXPECT_EQ(read_text(path),
        "<?xml version=\"1.0\"?>\n<Profiles xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<Profile Name=\"W\xc3\xb6"
        "chentlich &amp;\"><TimeRange xsi:nil=\"true\"/></Profile>"
        "</Profiles>\n");

    xml::document_t reloaded;
    reloaded.set_schemas(profiles_schema());
    ASSERT_TRUE(reloaded.load(path)) << utf8(reloaded.parse_error().description());
    EXPECT_EQ(reloaded.xml(), document.xml());
    EXPECT_EQ(reloaded.get_elements_by_tag_name(u"TimeRange").item(0).get_attribute(u"xsi:nil"), u"true");
    // Nothing but the saved file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST_F(xml_files, save_failures_name_the_cause_and_leave_no_file)
{
    auto document = parsed("<Profiles/>");
    struct save_case {
        std::string path;
        HRESULT code;
        std::string description;
    };
    const save_case cases[] = {
        { "", E_INVALIDARG, "cannot save an XML document without a file name" },
        { file("missing/profiles.xml"), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND),
            "cannot save '" + file("missing/profiles.xml") + "': No such file or directory" },
        { folder.string(), E_FAIL, "cannot save '" + folder.string() + "': not a regular file" },
    };
    for (const auto& c : cases) {
        try {
            document.save(c.path);
            ADD_FAILURE() << c.path << " was saved";
        } catch (const com_error& e) {
            EXPECT_EQ(e.code(), c.code) << c.path;
            EXPECT_EQ(utf8(e.record().description), c.description);
        }
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 0);
}

TEST(xml_document, copy_with_changes_through_child_nodes)
{
    // What the XHTML writer does: walk one document and build another, changing an attribute.
    auto source = parsed("<?xml-stylesheet href='a.css'?><div xmlns='http://www.w3.org/1999/xhtml' "
                         "xmlns:x='urn:x'><!--note-->text<img src=' chart1.png ' x:id='7'/>"
                         "<![CDATA[a<b]]><?page break?></div>");
    xml::document_t copy;
    struct copier {
        xml::document_t& target;
        void children(const std::vector<xml::node_t>& nodes, std::optional<xml::element_t> parent)
        {
            for (const auto& node : nodes) {
                std::optional<xml::node_t> made;
                switch (node.kind()) {
                case xml::node_kind::element: {
                    auto from = node.to_element();
                    auto to = target.create_element_ns(from.namespace_uri(), from.tag_name());
                    for (const auto& declaration : from.namespace_declarations())
                        to.declare_namespace(declaration.prefix, declaration.uri);
                    for (const auto& a : from.attributes())
                        to.set_attribute_ns(a.namespace_uri, a.qualified_name,
                            a.local_name == u"src" ? u"Weekly.files/chart1.png" : a.value);
                    made = to;
                    if (parent)
                        parent->append_child(to);
                    else
                        target.append_child(to);
                    children(from.child_nodes(), to);
                    continue;
                }
                case xml::node_kind::text:
                    made = target.create_text_node(node.node_value());
                    break;
                case xml::node_kind::cdata_section:
                    made = target.create_cdata_section(node.node_value());
                    break;
                case xml::node_kind::comment:
                    made = target.create_comment(node.node_value());
                    break;
                case xml::node_kind::processing_instruction:
                    made = target.create_processing_instruction(node.node_name(), node.node_value());
                    break;
                case xml::node_kind::entity_reference:
                    ADD_FAILURE() << "no entity references here";
                    continue;
                }
                if (parent)
                    parent->append_child(*made);
                else
                    target.append_child(*made);
            }
        }
    };
    copier { copy }.children(source.child_nodes(), std::nullopt);
    EXPECT_EQ(utf8(copy.xml()),
        "<?xml version=\"1.0\"?>\n<?xml-stylesheet href='a.css'?>\n<div xmlns=\"http://www.w3.org/1999/xhtml\" "
        "xmlns:x=\"urn:x\"><!--note-->text<img src=\"Weekly.files/chart1.png\" x:id=\"7\"/>"
        "<![CDATA[a<b]]><?page break?></div>\n");
    auto image = copy.get_elements_by_tag_name(u"img").item(0);
    EXPECT_EQ(image.namespace_uri(), u"http://www.w3.org/1999/xhtml");
    EXPECT_EQ(image.get_attribute_ns(u"urn:x", u"id"), u"7");
    EXPECT_EQ(image.get_attribute_ns(u"", u"src"), u"Weekly.files/chart1.png");
}

TEST(xml_document, handles_outlive_their_document_and_reloads)
{
    std::optional<xml::element_t> kept;
    {
        auto document = parsed("<Profiles><Profile Name='first'/></Profiles>");
        kept = document.get_elements_by_tag_name(u"Profile").item(0);
        auto orphan = document.create_element(u"NeverAppended");
        ASSERT_TRUE(document.load_xml("<Other/>"));
        EXPECT_EQ(document.document_element()->tag_name(), u"Other");
        EXPECT_EQ(kept->get_attribute(u"Name"), u"first");
    }
    EXPECT_EQ(kept->get_attribute(u"Name"), u"first");
    EXPECT_EQ(kept->owner_document().document_element()->tag_name(), u"Other");
}

TEST(xml_document, append_child_refuses_what_a_tree_cannot_hold)
{
    auto document = parsed("<Profiles><Profile/></Profiles>");
    auto root = *document.document_element();
    auto profile = root.select_single_node(u"Profile").value();
    auto other = parsed("<Elsewhere/>");
    EXPECT_THROW(profile.append_child(root), com_error);
    EXPECT_THROW(profile.append_child(profile), com_error);
    EXPECT_THROW(root.append_child(*other.document_element()), com_error);
    EXPECT_THROW(document.append_child(document.create_element(u"Second")), com_error);
    // Appending an attached element moves it.
    auto range = root.append_child(document.create_element(u"TimeRange"));
    profile.append_child(range);
    EXPECT_EQ(utf8(root.xml()), "<Profiles><Profile><TimeRange/></Profile></Profiles>");
}

TEST(xml_document, load_xml_text_is_unicode_whatever_it_declares)
{
    xml::document_t document;
    ASSERT_TRUE(document.load_xml(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?><Name>W\u00f6che</Name>"))
        << utf8(document.parse_error().description());
    EXPECT_EQ(document.document_element()->text(), u"W\u00f6che");
    EXPECT_EQ(document.url(), u"");

    EXPECT_FALSE(document.load_xml(""));
    EXPECT_EQ(utf8(document.parse_error().description()),
        "MSXML parse error 0x80048004 at line 1(pos 1):Document is empty\nfile:\nline:");
}

TEST_F(xml_files, save_keeps_a_declared_encoding)
{
    std::string source = file("latin1.xml");
    std::ofstream(source, std::ios::binary) << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Name>Caf\xe9</Name>";
    xml::document_t document;
    ASSERT_TRUE(document.load(source)) << utf8(document.parse_error().description());
    EXPECT_EQ(document.document_element()->text(), u"Caf\u00e9");
    std::string saved = file("saved.xml");
    document.save(saved);
    EXPECT_EQ(read_text(saved), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Name>Caf\xe9</Name>\n");
}
