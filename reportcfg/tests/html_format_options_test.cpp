// The HTML format options: a format fixed at ffHtml, the tabbed switch that is persisted and
// the second switch that is not.
#include "reportcfg/iformatoptions.h"
#include "support/location_fixture.h"

namespace {

// Fixture that makes one HTML format options object per test and keeps its XML persistence
// interface beside it. The static helpers each read one property through its getter, check that
// the call returned S_OK, and hand back the value.
class html_format_options : public location_test {
protected:
    // Created through the runtime by class id for each test, so switches set in one test never
    // reach another.
    com_ptr<IHtmlFormatOptions> options = create_instance<IHtmlFormatOptions>(CLSID_HtmlFormatOptions);
    // The same object as options, seen through IPersistXML; the tests use it for save, load,
    // GetTagName and GetClassID.
    com_ptr<IPersistXML> persist = options.query<IPersistXML>();

    static LONG format(IFormatOptions* source)
    {
        // Seeded with -100, so a getter that returns S_OK without writing its result cannot pass a
        // comparison with ffHtml by chance.
        LONG value = -100;
        EXPECT_EQ(source->get_format(&value), S_OK);
        return value;
    }
    static VARIANT_BOOL tabbed(IHtmlFormatOptions* source)
    {
        // 42 is neither VARIANT_TRUE nor VARIANT_FALSE, so a getter that leaves the value
        // untouched fails every comparison made with its result.
        VARIANT_BOOL value = 42;
        EXPECT_EQ(source->get_tabbed(&value), S_OK);
        return value;
    }
    static VARIANT_BOOL second_flag(IHtmlFormatOptions* source)
    {
        // Seeded with 42 for the same reason as in tabbed: an untouched result matches neither
        // switch state.
        VARIANT_BOOL value = 42;
        EXPECT_EQ(source->get_second_flag(&value), S_OK);
        return value;
    }
};

TEST_F(html_format_options, starts_html_with_both_switches_off_and_answers_as_format_options)
{
    auto base = options.query<IFormatOptions>();
    ASSERT_TRUE(base);
    // Both pointers, converted to IUnknown*, must be equal: the base interface is answered by the
    // same object, at the same address, as the HTML one.
    EXPECT_EQ(static_cast<IUnknown*>(base.get()), static_cast<IUnknown*>(options.get()));
    EXPECT_EQ(format(base.get()), ffHtml);
    EXPECT_EQ(tabbed(options.get()), VARIANT_FALSE);
    EXPECT_EQ(second_flag(options.get()), VARIANT_FALSE);
}

TEST_F(html_format_options, put_format_accepts_only_html)
{
    EXPECT_EQ(options->put_format(ffHtml), S_OK);
    // The rejected values are the other named formats plus 7 and -1. After each refusal the format
    // must still read ffHtml, so a failed put leaves the stored format alone.
    for (LONG value : { LONG(ffXml), LONG(ffText), LONG(ffRtf), LONG(ffExcel), LONG(7), LONG(-1) }) {
        EXPECT_EQ(options->put_format(value), E_FAIL) << value;
        // last_error reads the error information that the failing put_format set; its description,
        // source and interface id are all checked.
        auto error = last_error();
        EXPECT_EQ(error.description, u"error format");
        EXPECT_EQ(error.source, u"HtmlFormatOptions.put_format");
        EXPECT_EQ(error.iid, IFormatOptions::iid);
        EXPECT_EQ(format(options.get()), ffHtml);
    }
}

TEST_F(html_format_options, switches_take_any_nonzero_value_as_true)
{
    struct switch_case {
        VARIANT_BOOL put;
        VARIANT_BOOL expected;
    };
    // 1 and 0x100 are nonzero but are not VARIANT_TRUE, yet both must read back as VARIANT_TRUE,
    // so a getter returns a normalised value and not the one given. The VARIANT_FALSE case between
    // them means the put of 0x100 has to switch the value back on.
    const switch_case cases[] = { { 1, VARIANT_TRUE }, { VARIANT_FALSE, VARIANT_FALSE }, { 0x100, VARIANT_TRUE },
        { VARIANT_TRUE, VARIANT_TRUE } };
    for (auto const& c : cases) {
        ASSERT_EQ(options->put_tabbed(c.put), S_OK);
        EXPECT_EQ(tabbed(options.get()), c.expected) << c.put;
        ASSERT_EQ(options->put_second_flag(c.put), S_OK);
        EXPECT_EQ(second_flag(options.get()), c.expected) << c.put;
    }
}

TEST_F(html_format_options, saves_html_and_tabbed_and_loses_the_second_switch)
{
    // Both switches are on before the save, so the saved text shows which one is written: only
    // Tabbed appears.
    options->put_tabbed(VARIANT_TRUE);
    options->put_second_flag(VARIANT_TRUE);
    auto element = new_element(u"HtmlFormatOptions");
    ASSERT_EQ(persist->save(&element), S_OK);
    // Format comes before Tabbed, and the second switch has no attribute at all.
    EXPECT_EQ(to_utf8(element.xml()), "<HtmlFormatOptions Format=\"ffHtml\" Tabbed=\"true\"/>");

    // A fresh object loads the saved element; its second switch stays at the default false,
    // because nothing in the element carries it.
    auto loaded = create_instance<IHtmlFormatOptions>(CLSID_HtmlFormatOptions);
    ASSERT_EQ(loaded.query<IPersistXML>()->load(&element), S_OK);
    EXPECT_EQ(tabbed(loaded.get()), VARIANT_TRUE);
    EXPECT_EQ(second_flag(loaded.get()), VARIANT_FALSE);

    bstr_t tag;
    // GetTagName names the element that save and load work on, and GetClassID gives the class id
    // used to create the object.
    ASSERT_EQ(persist->GetTagName(tag.put()), S_OK);
    EXPECT_EQ(tag.view(), u"HtmlFormatOptions");
    CLSID id {};
    ASSERT_EQ(persist->GetClassID(&id), S_OK);
    EXPECT_EQ(id, CLSID_HtmlFormatOptions);
}

TEST_F(html_format_options, load_reads_only_tabbed)
{
    struct load_case {
        const char16_t* element;
        VARIANT_BOOL tabbed;
    };
    // Only the exact text "true" turns Tabbed on: "True" and "1" read as false. A Format of ffText
    // is read past, and the format stays ffHtml after the load.
    const load_case cases[] = {
        { u"<HtmlFormatOptions Format=\"ffText\" Tabbed=\"true\"/>", VARIANT_TRUE },
        { u"<HtmlFormatOptions Tabbed=\"false\"/>", VARIANT_FALSE },
        { u"<HtmlFormatOptions Format=\"ffHtml\" Tabbed=\"True\"/>", VARIANT_FALSE },
        { u"<HtmlFormatOptions Tabbed=\"1\"/>", VARIANT_FALSE },
    };
    // Set once before the loop, so each load in turn can be shown to leave this switch untouched.
    options->put_second_flag(VARIANT_TRUE);
    for (auto const& c : cases) {
        // Tabbed is set to the opposite of the expected result before each load, so a load that
        // changed nothing fails the check.
        options->put_tabbed(c.tabbed ? VARIANT_FALSE : VARIANT_TRUE);
        auto element = parse(c.element);
        ASSERT_EQ(persist->load(&element), S_OK) << to_utf8(c.element);
        EXPECT_EQ(tabbed(options.get()), c.tabbed) << to_utf8(c.element);
        EXPECT_EQ(format(options.get()), ffHtml);
        EXPECT_EQ(second_flag(options.get()), VARIANT_TRUE) << "load leaves the second switch alone";
    }
}

TEST_F(html_format_options, an_absent_tabbed_fails_the_load)
{
    options->put_tabbed(VARIANT_TRUE);
    // An element without a Tabbed attribute: the load fails with E_FAIL, and the error text names
    // the two variant types that are accepted.
    auto element = parse(u"<HtmlFormatOptions Format=\"ffHtml\"/>");
    EXPECT_EQ(persist->load(&element), E_FAIL);
    auto error = last_error();
    EXPECT_EQ(error.description, u"neither VT_BOOL or VT_BSTR");
    EXPECT_EQ(error.source, u"HtmlFormatOptions.load");
    // The failed load keeps the tabbed value that was set before it.
    EXPECT_EQ(tabbed(options.get()), VARIANT_TRUE);
}

TEST_F(html_format_options, missing_result_places_are_refused_without_error_information)
{
    // Empties any error information that earlier calls on this thread left, so no_error_info below
    // judges only these five calls.
    take_error_info();
    EXPECT_EQ(options->get_format(nullptr), E_POINTER);
    EXPECT_EQ(options->get_tabbed(nullptr), E_POINTER);
    EXPECT_EQ(options->get_second_flag(nullptr), E_POINTER);
    EXPECT_EQ(persist->GetTagName(nullptr), E_POINTER);
    EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);
    // None of the five refusals of a null result place sets error information.
    EXPECT_TRUE(no_error_info());
}

} // namespace
