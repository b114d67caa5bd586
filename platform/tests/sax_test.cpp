// The event side of the XML service: what the reader reports for a document, what the writer
// builds from events, and how a failing handler stops a parse.
#include "platform/xml/sax.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "common/utf.h"
#include "platform/com_error.h"

namespace {

// Loads the text into a document. On a failed load the test records a failure carrying the parse
// error's description in UTF-8, but still returns the document, so later checks run on whatever
// was loaded.
xml::document_t parsed(std::string_view text)
{
    xml::document_t document;
    EXPECT_TRUE(document.load_xml(text)) << to_utf8(document.parse_error().description());
    return document;
}

// Writes each event as one line, so a test compares the whole sequence at once.
class recording_handler final : public xml::content_handler_base {
public:
    // One string per handler call, in call order. Tests compare the whole vector to an expected
    // list, so a missing, extra or reordered event fails.
    std::vector<std::string> events;
    // Compared with the local name, not the qualified name, so "b" would also match an element
    // written p:b.
    std::string fail_at; // an element name whose start throws

    void start_document() override { events.push_back("start document"); }
    void end_document() override { events.push_back("end document"); }
    void start_prefix_mapping(std::u16string_view prefix, std::u16string_view uri) override
    {
        events.push_back("map " + to_utf8(prefix) + "=" + to_utf8(uri));
    }
    void end_prefix_mapping(std::u16string_view prefix) override { events.push_back("unmap " + to_utf8(prefix)); }
    void start_element(std::u16string_view uri, std::u16string_view local, std::u16string_view qualified,
        const xml::sax_attributes_t& attributes) override
    {
        // The throw comes before anything is recorded, so the failing element leaves no line in
        // events.
        if (to_utf8(local) == fail_at)
            throw std::runtime_error("handler failed at " + fail_at);
        // For p:i in namespace urn:p this gives "<p:i {urn:p}i"; an element with no namespace
        // shows "{}".
        std::string line = "<" + to_utf8(qualified) + " {" + to_utf8(uri) + "}" + to_utf8(local);
        for (int i = 0; i < attributes.length(); ++i) {
            const auto& a = attributes.at(i);
            // Each attribute becomes qualified{uri}=value, e.g. "p:k{urn:p}=1". An unprefixed
            // attribute gives "k{}=2".
            line += " " + to_utf8(a.qualified_name) + "{" + to_utf8(a.namespace_uri) + "}=" + to_utf8(a.value);
        }
        events.push_back(line);
    }
    void end_element(std::u16string_view, std::u16string_view, std::u16string_view qualified) override
    {
        events.push_back("</" + to_utf8(qualified));
    }
    void characters(std::u16string_view text) override { events.push_back("text " + to_utf8(text)); }
    void ignorable_whitespace(std::u16string_view text) override
    {
        // Only the length is kept, so a single space and a single newline both record "blank 1".
        events.push_back("blank " + std::to_string(text.size()));
    }
    void processing_instruction(std::u16string_view target, std::u16string_view data) override
    {
        events.push_back("pi " + to_utf8(target) + " " + to_utf8(data));
    }
    void skipped_entity(std::u16string_view name) override { events.push_back("skipped " + to_utf8(name)); }
};

TEST(sax_reader, reports_elements_namespaces_text_and_instructions_in_order)
{
    // The expected list shows that the XML declaration and the comment raise no event. Mappings
    // come before their element's start and are undone after its end in reverse order. xmlns
    // attributes are left out of the attribute list. The unprefixed k stays outside the default
    // namespace. The text is split at the CDATA boundary, with &amp; already decoded.
    const auto document = parsed("<?xml version='1.0'?><?style a?><r xmlns='urn:d' xmlns:p='urn:p' p:k='1' k='2'>"
                                 "<!-- dropped --><p:i>x &amp; <![CDATA[<y>]]></p:i><e/></r>");
    recording_handler handler;
    xml::sax_reader_t reader;
    reader.set_content_handler(&handler);
    reader.parse(document);
    const std::vector<std::string> expected = { "start document", "pi style a", "map =urn:d", "map p=urn:p",
        "<r {urn:d}r p:k{urn:p}=1 k{}=2", "<p:i {urn:p}i", "text x & ", "text <y>", "</p:i", "<e {urn:d}e", "</e",
        "</r", "unmap p", "unmap ", "end document" };
    EXPECT_EQ(handler.events, expected);
}

TEST(sax_reader, white_space_is_ignorable_only_where_a_dtd_says_element_content)
{
    struct blank_case {
        const char* text;
        std::vector<std::string> expected;
    };
    // In the first case r is declared as (a*), so spaces directly inside r are blank. The a
    // element is #PCDATA, so " x " inside it stays text.
    const blank_case cases[] = {
        { "<!DOCTYPE r [<!ELEMENT r (a*)><!ELEMENT a (#PCDATA)>]><r> <a> x </a>\n</r>",
            { "start document", "<r {}r", "blank 1", "<a {}a", "text  x ", "</a", "blank 1", "</r", "end document" } },
        // Without a declaration white space may matter, as between two words in a paragraph.
        { "<p><b>one</b> <i>two</i></p>",
            { "start document", "<p {}p", "<b {}b", "text one", "</b", "text  ", "<i {}i", "text two", "</i", "</p",
                "end document" } },
    };
    for (const auto& c : cases) {
        recording_handler handler;
        xml::sax_reader_t reader;
        reader.set_content_handler(&handler);
        reader.parse(parsed(c.text));
        EXPECT_EQ(handler.events, c.expected) << c.text;
    }
}

TEST(sax_reader, a_failing_handler_stops_the_parse)
{
    recording_handler handler;
    handler.fail_at = "b";
    xml::sax_reader_t reader;
    reader.set_content_handler(&handler);
    // The exception leaves parse unchanged as runtime_error. Neither c, the end of r, nor end
    // document is reported after the failure at b.
    EXPECT_THROW(reader.parse(parsed("<r><a/><b/><c/></r>")), std::runtime_error);
    EXPECT_EQ(handler.events, (std::vector<std::string> { "start document", "<r {}r", "<a {}a", "</a" }));

    // Parsing with no content handler set is refused with E_INVALIDARG.
    xml::sax_reader_t without_handler;
    try {
        without_handler.parse(parsed("<r/>"));
        FAIL();
    } catch (const com_error& error) {
        EXPECT_EQ(error.code(), E_INVALIDARG);
    }
}

TEST(xml_writer, rebuilds_the_document_the_reader_reports)
{
    // The second case has a non-ASCII attribute value given as UTF-8 bytes.
    const char* cases[] = {
        "<r xmlns=\"urn:d\" xmlns:p=\"urn:p\" p:k=\"1\" k=\"2\"><p:i>x &amp; &lt;y&gt;</p:i><e/></r>",
        "<html><body><img src=\"a.png\" alt=\"\xc3\xbc\"/><p>one <b>two</b> three</p></body></html>",
        "<?style a?><r><?inner data?>text</r>",
        // An element outside the default namespace of its parent undeclares it.
        "<r xmlns=\"urn:d\"><plain xmlns=\"\"/></r>",
    };
    for (const char* text : cases) {
        xml::xml_writer_t writer;
        xml::sax_reader_t reader;
        reader.set_content_handler(&writer);
        reader.parse(parsed(text));
        // Compares against the parsed text serialized again rather than the raw text, so quoting
        // and spacing choices of the serializer are the same on both sides.
        EXPECT_EQ(writer.output().xml(), parsed(text).xml()) << text;
    }
}

TEST(xml_writer, events_out_of_order_are_refused)
{
    xml::sax_attributes_t none;
    xml::xml_writer_t writer;
    // Each refused call throws com_error and adds nothing. The final output holds only the
    // declaration and <r/>.
    EXPECT_THROW(writer.start_element(u"", u"r", u"r", none), com_error) << "before the document started";
    writer.start_document();
    writer.start_element(u"", u"r", u"r", none);
    writer.end_element(u"", u"r", u"r");
    EXPECT_THROW(writer.start_element(u"", u"second", u"second", none), com_error) << "a second document element";
    EXPECT_THROW(writer.characters(u"text"), com_error) << "text outside the document element";
    writer.end_document();
    EXPECT_EQ(to_utf8(writer.output().xml()), "<?xml version=\"1.0\"?>\n<r/>\n");
}

TEST(sax_attributes, finds_by_exact_namespace_and_name_and_refuses_bad_indexes)
{
    xml::sax_attributes_t attributes;
    attributes.add({ u"", u"src", u"src", u"a.png" });
    attributes.add({ u"urn:x", u"src", u"x:src", u"b.png" });
    // A match needs both the namespace and the local name. The two src attributes differ only by
    // namespace and resolve to 0 and 1.
    EXPECT_EQ(attributes.index_from_name(u"", u"src"), 0);
    EXPECT_EQ(attributes.index_from_name(u"urn:x", u"src"), 1);
    try {
        attributes.index_from_name(u"", u"SRC");
        FAIL() << "names compare exactly";
    } catch (const com_error& error) {
        EXPECT_EQ(error.code(), E_INVALIDARG);
        // The message names only the local name that was asked for.
        EXPECT_STREQ(error.what(), "the element has no attribute \"SRC\"");
    }
    xml::sax_attributes_t copy;
    // The copy is independent: changing its value at 1 leaves the original's "b.png" in place.
    copy.set_attributes(attributes);
    copy.set_value(1, u"c.png");
    EXPECT_EQ(copy.value(1), u"c.png");
    EXPECT_EQ(attributes.value(1), u"b.png");
    // With two attributes, 2 is one past the end and -1 is negative. Both are refused with
    // com_error.
    EXPECT_THROW(copy.set_value(2, u"d.png"), com_error);
    EXPECT_THROW(copy.at(-1), com_error);
}

} // namespace
