// The export options: a title with shared format options and URL location, saved as nested
// elements and loaded back as new objects of the classes the element names call for.
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/protect.h"
#include "reportcfg/iexportoptions.h"
#include "support/location_fixture.h"

namespace {

// The object's count of references, seen from the outside.
ULONG references(IUnknown* object)
{
    // AddRef raises the count by one and Release lowers it again, so the value Release returns is
    // the count before the call. For example, an object held by both the test and the export
    // options reads 2.
    object->AddRef();
    return object->Release();
}

// Each test gets a fresh export options object plus its XML persistence interface, queried from
// that same object, so saves and loads see whatever was set through options.
class export_options : public location_test {
protected:
    com_ptr<IExportOptions> options = create_instance<IExportOptions>(CLSID_ExportOptions);
    com_ptr<IPersistXML> persist = options.query<IPersistXML>();

    // An empty result means no format options are set; the getter still has to succeed in that
    // case.
    com_ptr<IFormatOptions> format_options()
    {
        com_ptr<IFormatOptions> held;
        EXPECT_EQ(options->get_format_options(held.put()), S_OK);
        return held;
    }
    // As with format_options, an empty pointer with S_OK means no location is set.
    com_ptr<IProtectedURL> urllocation()
    {
        com_ptr<IProtectedURL> held;
        EXPECT_EQ(options->get_urllocation(held.put()), S_OK);
        return held;
    }
};

TEST_F(export_options, starts_empty_and_shares_the_objects_it_is_given)
{
    EXPECT_EQ(text(options.get(), &IExportOptions::get_title), u"");
    EXPECT_FALSE(format_options());
    EXPECT_FALSE(urllocation());

    set(options.get(), &IExportOptions::put_title, u"Weekly");
    EXPECT_EQ(text(options.get(), &IExportOptions::get_title), u"Weekly");

    auto first = create_instance<IFormatOptions>(CLSID_FormatOptions);
    auto second = create_instance<IFormatOptions>(CLSID_FormatOptions);
    ASSERT_EQ(options->put_format_options(first.get()), S_OK);
    EXPECT_TRUE(format_options() == first);
    // One reference is held by first and one by the options, so put_format_options keeps the
    // object itself rather than a copy.
    EXPECT_EQ(references(first.get()), 2u);
    ASSERT_EQ(options->put_format_options(second.get()), S_OK);
    EXPECT_EQ(references(first.get()), 1u) << "the previous options are released";
    // A null argument is accepted and clears the slot, which releases second back to the test's
    // single reference.
    ASSERT_EQ(options->put_format_options(nullptr), S_OK);
    EXPECT_FALSE(format_options());
    EXPECT_EQ(references(second.get()), 1u);

    auto location = create_instance<IProtectedURL>(CLSID_URLLocation);
    ASSERT_EQ(options->put_urllocation(location.get()), S_OK);
    EXPECT_TRUE(urllocation() == location);
    ASSERT_EQ(options->put_urllocation(nullptr), S_OK);
    EXPECT_FALSE(urllocation());
    // Back at 1 after clearing, so the options no longer hold the location.
    EXPECT_EQ(references(location.get()), 1u);
}

TEST_F(export_options, saves_its_children_in_order_with_an_absent_location_as_nil)
{
    auto html = create_instance<IHtmlFormatOptions>(CLSID_HtmlFormatOptions);
    html->put_tabbed(VARIANT_TRUE);
    options->put_format_options(html.get());
    // The element to save into is created empty, and save fills in the title attribute and the
    // children.
    auto element = new_element(u"ExportOptions");
    ASSERT_EQ(persist->save(&element), S_OK);
    // The child element is named after the concrete class of the format options, so HTML options
    // write HtmlFormatOptions with Format ffHtml. An empty title is still written as an empty
    // attribute, and an absent location becomes a nil URLLocation element after the format child.
    EXPECT_EQ(to_utf8(element.xml()),
        "<ExportOptions Title=\"\"><HtmlFormatOptions Format=\"ffHtml\" "
        "Tabbed=\"true\"/><URLLocation xsi:nil=\"true\"/></ExportOptions>");

    // A location with nothing set writes all three attributes empty rather than omitting them.
    options->put_urllocation(create_instance<IProtectedURL>(CLSID_URLLocation).get());
    auto plain = create_instance<IFormatOptions>(CLSID_FormatOptions);
    // Replacing the HTML options with plain ones switches the child name to FormatOptions, which
    // shows that the name follows each save's current object.
    plain->put_format(ffText);
    options->put_format_options(plain.get());
    auto second = new_element(u"ExportOptions");
    ASSERT_EQ(persist->save(&second), S_OK);
    EXPECT_EQ(to_utf8(second.xml()),
        "<ExportOptions Title=\"\"><FormatOptions Format=\"ffText\"/>"
        "<URLLocation URL=\"\" UserName=\"\" Password=\"\"/></ExportOptions>");
}

TEST_F(export_options, round_trip_gives_new_objects_with_the_same_values)
{
    set(options.get(), &IExportOptions::put_title, u"Traffic \u00e9t\u00e9");
    auto html = create_instance<IHtmlFormatOptions>(CLSID_HtmlFormatOptions);
    html->put_tabbed(VARIANT_TRUE);
    options->put_format_options(html.get());
    auto location = create_instance<IProtectedURL>(CLSID_URLLocation);
    set(location.get(), &IProtectedURL::put_url, u"ftp://host/report.html");
    set(location.get(), &IProtectedURL::put_password, u"hunter2");
    options->put_urllocation(location.get());

    auto element = new_element(u"ExportOptions");
    ASSERT_EQ(persist->save(&element), S_OK);
    // The whole document is searched for the password text, so the saved form must not contain it
    // as written. The load below still returns it.
    EXPECT_EQ(document.xml().find(u"hunter2"), std::u16string::npos) << "no password in clear";

    // Loading into a separate, fresh instance ensures that every value checked comes from the
    // element and not from leftover state.
    auto loaded = create_instance<IExportOptions>(CLSID_ExportOptions);
    ASSERT_EQ(loaded.query<IPersistXML>()->load(&element), S_OK);
    EXPECT_EQ(text(loaded.get(), &IExportOptions::get_title), u"Traffic \u00e9t\u00e9");
    com_ptr<IFormatOptions> loaded_format;
    loaded->get_format_options(loaded_format.put());
    auto loaded_html = loaded_format.query<IHtmlFormatOptions>();
    ASSERT_TRUE(loaded_html);
    // The element name HtmlFormatOptions made load create an object that answers
    // IHtmlFormatOptions, and the tabbed flag came from its attribute.
    EXPECT_FALSE(loaded_html == html) << "a new object, not the one saved";
    VARIANT_BOOL tabbed = VARIANT_FALSE;
    loaded_html->get_tabbed(&tabbed);
    EXPECT_EQ(tabbed, VARIANT_TRUE);
    com_ptr<IProtectedURL> loaded_location;
    loaded->get_urllocation(loaded_location.put());
    ASSERT_TRUE(loaded_location);
    EXPECT_FALSE(loaded_location == location);
    EXPECT_EQ(text(loaded_location.get(), &IProtectedURL::get_url), u"ftp://host/report.html");
    EXPECT_EQ(text(loaded_location.get(), &IProtectedURL::get_password), u"hunter2");
}

TEST_F(export_options, an_smtp_location_comes_back_as_a_url_location)
{
    auto account = create_instance<ISmtpAccount>(CLSID_SMTPLocation);
    set(account.get(), &IProtectedURL::put_url, u"mailto:desk@example.org");
    set(account.get(), &IProtectedURL::put_user_name, u"desk");
    set(account.get(), &IProtectedURL::put_password, u"pw");
    set(account.get(), &ISmtpAccount::put_server, u"smtp.example.org");
    options->put_format_options(create_instance<IFormatOptions>(CLSID_FormatOptions).get());
    // The SMTP account is stored through its IProtectedURL interface; only the fields of that
    // interface are checked after loading.
    options->put_urllocation(account.query<IProtectedURL>().get());
    auto element = new_element(u"ExportOptions");
    ASSERT_EQ(persist->save(&element), S_OK);

    auto loaded = create_instance<IExportOptions>(CLSID_ExportOptions);
    ASSERT_EQ(loaded.query<IPersistXML>()->load(&element), S_OK);
    com_ptr<IProtectedURL> location;
    loaded->get_urllocation(location.put());
    ASSERT_TRUE(location);
    // The loaded location does not answer ISmtpAccount, so load built a plain URL location from
    // the URLLocation element.
    EXPECT_FALSE(location.query<ISmtpAccount>());
    EXPECT_EQ(text(location.get(), &IProtectedURL::get_url), u"mailto:desk@example.org");
    EXPECT_EQ(text(location.get(), &IProtectedURL::get_user_name), u"desk");
    EXPECT_EQ(text(location.get(), &IProtectedURL::get_password), u"pw");
}

TEST_F(export_options, load_picks_the_format_class_from_the_element_name)
{
    // Each case gives the children inside ExportOptions, whether the loaded format options should
    // answer IHtmlFormatOptions, and the format they should report.
    struct pick_case {
        const char16_t* children;
        bool html;
        LONG format;
    };
    const pick_case cases[] = {
        { u"<FormatOptions Format=\"ffPdf\"/><URLLocation xsi:nil=\"true\"/>", false, ffPdf },
        { u"<FormatOptions Format=\"ffText\"/><HtmlFormatOptions Tabbed=\"true\"/><URLLocation xsi:nil=\"true\"/>",
            true, ffHtml },
        { u"<HtmlFormatOptions Format=\"ffText\" Tabbed=\"false\"/><URLLocation xsi:nil=\"true\"/>", true, ffHtml },
        // Only a direct child counts as HTML options; a deeper one leaves plain options.
        { u"<FormatOptions Format=\"ffDoc\"/><URLLocation><HtmlFormatOptions Tabbed=\"true\"/></URLLocation>", false,
            ffDoc },
    };
    // The same persist object is reused across cases, so every load must replace the format
    // options left by the case before.
    for (auto const& c : cases) {
        // In the second case a plain FormatOptions child precedes an HtmlFormatOptions child and
        // the HTML one wins. In the third case the HTML options report ffHtml even though the
        // attribute says ffText.
        auto element = parse(u"<ExportOptions Title=\"t\">" + std::u16string(c.children) + u"</ExportOptions>");
        ASSERT_EQ(persist->load(&element), S_OK) << to_utf8(c.children);
        auto loaded = format_options();
        ASSERT_TRUE(loaded) << to_utf8(c.children);
        EXPECT_EQ(bool(loaded.query<IHtmlFormatOptions>()), c.html) << to_utf8(c.children);
        // Preset to -1 so that a getter that wrote nothing would fail the comparison.
        LONG format = -1;
        loaded->get_format(&format);
        EXPECT_EQ(format, c.format) << to_utf8(c.children);
    }
}

TEST_F(export_options, nil_children_load_as_none_and_a_nil_element_changes_nothing)
{
    auto element = parse(u"<ExportOptions Title=\"t\"><FormatOptions xsi:nil=\"true\"/>"
                         u"<URLLocation xsi:nil=\"true\"/></ExportOptions>");
    // Objects are set before the load so the test shows that nil children clear existing values
    // instead of merely leaving them unset.
    options->put_format_options(create_instance<IFormatOptions>(CLSID_FormatOptions).get());
    options->put_urllocation(create_instance<IProtectedURL>(CLSID_URLLocation).get());
    ASSERT_EQ(persist->load(&element), S_OK);
    EXPECT_FALSE(format_options());
    EXPECT_FALSE(urllocation());

    auto format = create_instance<IFormatOptions>(CLSID_FormatOptions);
    options->put_format_options(format.get());
    // A nil ExportOptions element loads with S_OK but keeps the title "t" and the same format
    // object, so its Title attribute is ignored.
    auto nil = parse(u"<ExportOptions xsi:nil=\"true\" Title=\"other\"/>");
    ASSERT_EQ(persist->load(&nil), S_OK);
    EXPECT_EQ(text(options.get(), &IExportOptions::get_title), u"t");
    EXPECT_TRUE(format_options() == format);
}

TEST_F(export_options, load_traces_itself_and_its_html_options_only)
{
    // Load writes its trace to the file named by BRIMVALE_DEBUG, placed here next to the fixture's
    // registry file.
    auto debug_file = registry.path().parent_path() / "debug.txt";
    setenv("BRIMVALE_DEBUG", debug_file.c_str(), 1);
    const std::u16string html = u"<HtmlFormatOptions Format=\"ffHtml\" Tabbed=\"true\"/>";
    const std::u16string location = u"<URLLocation URL=\"u\" UserName=\"n\" Password=\"p\"/>";
    auto with_html = parse(u"<ExportOptions Title=\"t\">" + html + location + u"</ExportOptions>");
    ASSERT_EQ(persist->load(&with_html), S_OK);
    auto plain
        = parse(u"<ExportOptions Title=\"\"><FormatOptions Format=\"ffText\"/>" + location + u"</ExportOptions>");
    ASSERT_EQ(persist->load(&plain), S_OK);
    // Unset so that later tests do not write traces.
    unsetenv("BRIMVALE_DEBUG");

    std::ifstream input(debug_file);
    std::string written { std::istreambuf_iterator<char>(input), std::istreambuf_iterator<char>() };
    // Each ExportOptions load writes a header line, its XML and a newline. HTML options write
    // their name followed directly by their XML. URL locations and plain format options write
    // nothing.
    EXPECT_EQ(written,
        "loading ExportOptions:\n" + to_utf8(with_html.xml()) + "\nloading HtmlFormatOptions" + to_utf8(html)
            + "\nloading ExportOptions:\n" + to_utf8(plain.xml()) + "\n");
}

TEST_F(export_options, missing_children_and_missing_format_options_are_invalid_pointers)
{
    // Each case is an element missing one required child and the title expected after the failed
    // load.
    struct missing_case {
        const char16_t* element;
        const char* title_after;
    };
    const missing_case cases[] = {
        { u"<ExportOptions Title=\"a\"><URLLocation xsi:nil=\"true\"/></ExportOptions>", "a" },
        { u"<ExportOptions Title=\"b\"><FormatOptions Format=\"ffXml\"/></ExportOptions>", "b" },
    };
    for (auto const& c : cases) {
        auto element = parse(c.element);
        // A missing format options child or a missing URLLocation child fails with E_POINTER, and
        // the error information names ExportOptions.load.
        EXPECT_EQ(persist->load(&element), E_POINTER) << to_utf8(c.element);
        EXPECT_EQ(last_error().source, u"ExportOptions.load");
        // The title attribute is read before the children, so a failing load still changes the
        // title.
        EXPECT_EQ(to_utf8(text(options.get(), &IExportOptions::get_title)), c.title_after) << "read before the failure";
    }

    // With no format options, save fails; a missing location saves as nil, as the earlier save
    // test shows, but missing format options do not.
    options->put_format_options(nullptr);
    auto saved = new_element(u"ExportOptions");
    EXPECT_EQ(persist->save(&saved), E_POINTER);
    EXPECT_EQ(last_error().source, u"ExportOptions.save");
    // The element keeps the Title attribute written before the failure, from the last load of case
    // "b".
    EXPECT_EQ(to_utf8(saved.xml()), "<ExportOptions Title=\"b\"/>") << "the title is already written";
}

TEST_F(export_options, missing_result_places_are_refused_without_error_information)
{
    // Clears any pending error information so the check after the null calls sees only what those
    // calls set.
    take_error_info();
    EXPECT_EQ(options->get_title(nullptr), E_POINTER);
    EXPECT_EQ(options->get_format_options(nullptr), E_POINTER);
    EXPECT_EQ(options->get_urllocation(nullptr), E_POINTER);
    EXPECT_EQ(persist->GetTagName(nullptr), E_POINTER);
    EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);
    // Null result pointers return E_POINTER without setting error information.
    EXPECT_TRUE(no_error_info());

    bstr_t tag;
    ASSERT_EQ(persist->GetTagName(tag.put()), S_OK);
    EXPECT_EQ(tag.view(), u"ExportOptions");
    CLSID id {};
    ASSERT_EQ(persist->GetClassID(&id), S_OK);
    EXPECT_EQ(id, CLSID_ExportOptions);
}

} // namespace
