// Stage 2 of an HTML report: pictures and style sheets pointed into the companion folder, the
// names remembered for the files step, everything else passed through, and references that
// would reach outside the report's folders refused.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "common/utf.h"
#include "output/connected_xhtml_writer.h"
#include "platform/com_error.h"

namespace {

// A parse failure is reported with the input, but the document is still returned, so the
// conversion that follows fails visibly as well.
xml::document_t fragments(const std::string& text)
{
    xml::document_t document;
    EXPECT_TRUE(document.load_xml(std::string_view(text))) << text;
    return document;
}

// Strips the XML declaration and one final newline when present, so expected results can be
// written as bare markup.
std::string body_of(const xml::document_t& document)
{
    std::string text = to_utf8(document.xml());
    const std::string declaration = "<?xml version=\"1.0\"?>\n";
    if (text.starts_with(declaration))
        text.erase(0, declaration.size());
    if (text.ends_with("\n"))
        text.pop_back();
    return text;
}

TEST(connected_xhtml_writer, redirects_pictures_and_style_sheets_into_the_companion_folder)
{
    // `referenced` is the set of names the writer must remember for the files step, written as in
    // the source but without surrounding blanks.
    struct redirect_case {
        const char* what;
        std::string input;
        std::string report_path;
        std::string expected;
        std::set<std::string> referenced;
    };
    // The companion folder is the report path with its last extension replaced by ".files", or
    // with ".files" added when it has none: "/R/Weekly.v2.xml" gives "/R/Weekly.v2.files". The
    // rewritten reference keeps only the last component of the name, so "img/a.png" and "a.png"
    // both point at ".../a.png" while both are remembered. The folder part is percent-encoded from
    // UTF-8: a blank becomes %20, "ö" %C3%B6.
    const redirect_case cases[] = {
        { "blanks around the name", "<p><IMG src=\" chart1.png \"/></p>", "/R/Weekly.html",
            "<p><IMG src=\"/R/Weekly.files/chart1.png\"/></p>", { "chart1.png" } },
        { "lower-case img, other attributes kept", "<p><img alt=\"Hits\" src=\"a.png\" width=\"640\"/></p>",
            "/R/Weekly.xml", "<p><img alt=\"Hits\" src=\"/R/Weekly.files/a.png\" width=\"640\"/></p>", { "a.png" } },
        { "report path without extension", "<p><img src=\"a.png\"/></p>", "/R/Weekly",
            "<p><img src=\"/R/Weekly.files/a.png\"/></p>", { "a.png" } },
        { "only the last dot counts", "<p><img src=\"a.png\"/></p>", "/R/Weekly.v2.xml",
            "<p><img src=\"/R/Weekly.v2.files/a.png\"/></p>", { "a.png" } },
        { "style sheet link in any case",
            "<head><LINK rel=\" StyleSheet \" href=\"report.css\"/><link rel=\"icon\" href=\"i.png\"/></head>",
            "/R/Weekly.xml",
            "<head><LINK rel=\" StyleSheet \" href=\"/R/Weekly.files/report.css\"/><link rel=\"icon\" "
            "href=\"i.png\"/></head>",
            { "report.css" } },
        { "the same picture twice", "<p><img src=\"a.png\"/><img src=\"a.png\"/></p>", "/R/W.html",
            "<p><img src=\"/R/W.files/a.png\"/><img src=\"/R/W.files/a.png\"/></p>", { "a.png" } },
        { "nested and flat names meet in one file", "<p><img src=\"img/a.png\"/><img src=\"a.png\"/></p>", "/R/W.html",
            "<p><img src=\"/R/W.files/a.png\"/><img src=\"/R/W.files/a.png\"/></p>", { "a.png", "img/a.png" } },
        { "a picture of the parser's run folder", "<div><img src=\"run-Ab12Cd/daily.png\"/></div>", "/R/W.xml",
            "<div><img src=\"/R/W.files/daily.png\"/></div>", { "run-Ab12Cd/daily.png" } },
        // A browser would read "#" as the start of a fragment, "?" as a query and "%" as an escape.
        { "report names with URL characters", "<p><img src=\"a.png\"/></p>", "/R/Week #1? 100%.xml",
            "<p><img src=\"/R/Week%20%231%3F%20100%25.files/a.png\"/></p>", { "a.png" } },
        { "a folder with markup characters and non-ASCII letters", "<p><img src=\"a.png\"/></p>",
            "/R/a&b<c/Wöchentlich.xml", "<p><img src=\"/R/a%26b%3Cc/W%C3%B6chentlich.files/a.png\"/></p>",
            { "a.png" } },
        { "text, other elements and instructions pass", "<div class=\"x\">1 &lt; 2<?keep me?><br/></div>", "/R/W.xml",
            "<div class=\"x\">1 &lt; 2<?keep me?><br/></div>", {} },
        { "ignorable white space is dropped",
            "<!DOCTYPE div [<!ELEMENT div (p*)><!ELEMENT p (#PCDATA)>]><div>\n  <p> a </p>\n</div>", "/R/W.xml",
            "<div><p> a </p></div>", {} },
    };
    // A fresh writer per case keeps remembered names from running into the next case.
    for (const auto& c : cases) {
        connected_xhtml_writer_t writer;
        const xml::document_t connected = writer.convert(fragments(c.input), c.report_path);
        EXPECT_EQ(body_of(connected), c.expected) << c.what;
        EXPECT_EQ(writer.referenced, c.referenced) << c.what;
    }
}

TEST(connected_xhtml_writer, missing_attributes_end_the_conversion)
{
    struct missing_case {
        const char* input;
        const char* message;
    };
    // Element names match in any case ("IMG" is converted above) but attribute names do not: "SRC"
    // is not taken for "src". A link needs "rel" before anything else, and a stylesheet link also
    // needs "href".
    const missing_case cases[] = {
        { "<p><IMG SRC=\"a.png\"/></p>", "the element has no attribute \"src\"" },
        { "<head><link href=\"a.css\"/></head>", "the element has no attribute \"rel\"" },
        { "<head><link rel=\"stylesheet\"/></head>", "the element has no attribute \"href\"" },
        // In a default namespace the element's namespace is not the unprefixed attribute's.
        { "<p xmlns=\"http://www.w3.org/1999/xhtml\"><img src=\"a.png\"/></p>",
            "the element has no attribute \"src\"" },
    };
    // Each missing attribute raises E_INVALIDARG with the message and the source naming the
    // writer's element handler.
    for (const auto& c : cases) {
        connected_xhtml_writer_t writer;
        try {
            writer.convert(fragments(c.input), "/R/W.xml");
            ADD_FAILURE() << c.input << " converted";
        } catch (const com_error& error) {
            EXPECT_EQ(error.code(), E_INVALIDARG) << c.input;
            EXPECT_STREQ(error.what(), c.message) << c.input;
            EXPECT_EQ(error.record().source, u"connected_xhtml_writer.startElement") << c.input;
        }
        // The failing element is the only one of each input, and its name must not be remembered.
        EXPECT_TRUE(writer.referenced.empty()) << c.input;
    }
}

TEST(connected_xhtml_writer, refuses_references_that_leave_their_folder)
{
    // Refused are an absolute path, a parent step even after a folder, a name of blanks only and a
    // name ending in a folder with no file.
    const char* refused[] = { "/etc/passwd", "../secret.png", "img/../../x.png", "   ", "img/" };
    for (const char* name : refused) {
        connected_xhtml_writer_t writer;
        // "ok.png" comes first, so the check below also shows that what was accepted before the
        // refusal stays remembered and the refused name is not added.
        const std::string input = std::string("<p><img src=\"ok.png\"/><img src=\"") + name + "\"/></p>";
        try {
            writer.convert(fragments(input), "/R/W.xml");
            ADD_FAILURE() << name << " was accepted";
        } catch (const com_error& error) {
            // Only the phrase is checked; the rest of the message is free to name the reference.
            EXPECT_NE(std::string(error.what()).find("refused file reference"), std::string::npos) << error.what();
        }
        EXPECT_EQ(writer.referenced, std::set<std::string> { "ok.png" }) << name << " was remembered";
    }
}

} // namespace
