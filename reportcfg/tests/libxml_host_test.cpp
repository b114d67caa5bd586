// A client program that uses libxml2 and libxslt itself keeps working after it loaded the
// configuration component through the runtime: the component's XML rules stay on the
// component's own parses.
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include "reportcfg/iprofiles.h"
#include "support/profiles_fixture.h"

namespace {

class libxml_host_test : public profiles_test_base {
protected:
    libxml_host_test()
    {
        // The component parses a profiles file, so its XML service is set up in this process.
        auto profiles = create_instance<IProfiles>(CLSID_Profiles);
        write_file(file("profiles.xml"), "<Profiles/>");
        EXPECT_EQ(profiles.query<IPersistFile>()->Load(wide_file("profiles.xml").c_str(), STGM_READ), S_OK);
    }
};

TEST_F(libxml_host_test, host_reads_its_own_local_files_with_its_own_rules)
{
    // The host asks for entity substitution; the entity is a local file beside the document.
    write_file(file("part.txt"), "local text");
    write_file(file("host.xml"), "<!DOCTYPE doc [<!ENTITY part SYSTEM \"part.txt\">]><doc>&part;</doc>");
    xmlDocPtr doc = xmlReadFile(file("host.xml").c_str(), nullptr, XML_PARSE_NOENT);
    ASSERT_NE(doc, nullptr) << "the host cannot read its own file";
    xmlChar* text = xmlNodeGetContent(xmlDocGetRootElement(doc));
    EXPECT_STREQ(reinterpret_cast<const char*>(text), "local text");
    xmlFree(text);
    xmlFreeDoc(doc);
}

TEST_F(libxml_host_test, host_stylesheets_include_their_local_parts)
{
    write_file(file("part.xsl"),
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:template match=\"/\">included</xsl:template></xsl:stylesheet>");
    write_file(file("main.xsl"),
        "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
        "<xsl:output method=\"text\"/><xsl:include href=\"part.xsl\"/></xsl:stylesheet>");
    write_file(file("input.xml"), "<doc/>");

    xsltStylesheetPtr style = xsltParseStylesheetFile(reinterpret_cast<const xmlChar*>(file("main.xsl").c_str()));
    ASSERT_NE(style, nullptr) << "the host's stylesheet does not compile";
    xmlDocPtr input = xmlReadFile(file("input.xml").c_str(), nullptr, 0);
    ASSERT_NE(input, nullptr);
    xmlDocPtr result = xsltApplyStylesheet(style, input, nullptr);
    ASSERT_NE(result, nullptr);
    xmlChar* text = nullptr;
    int size = 0;
    ASSERT_EQ(xsltSaveResultToString(&text, &size, result, style), 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size)), "included");
    xmlFree(text);
    xmlFreeDoc(result);
    xmlFreeDoc(input);
    xsltFreeStylesheet(style);
}

} // namespace
