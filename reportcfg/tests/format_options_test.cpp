// The plain format options: any format is stored, the seven named ones round-trip through XML.
#include "reportcfg/iformatoptions.h"
#include "support/location_fixture.h"

namespace {

// Indexed by format value, so ffXml must be 0 and ffExcel 6 for names[value] to be the saved
// attribute.
constexpr const char16_t* names[] = { u"ffXml", u"ffText", u"ffHtml", u"ffRtf", u"ffPdf", u"ffDoc", u"ffExcel" };

class format_options : public location_test {
protected:
    com_ptr<IFormatOptions> options = create_instance<IFormatOptions>(CLSID_FormatOptions);
    com_ptr<IPersistXML> persist = options.query<IPersistXML>();

    // Preset to -100 so a getter that wrote nothing is noticed.
    LONG format()
    {
        LONG value = -100;
        EXPECT_EQ(options->get_format(&value), S_OK);
        return value;
    }
};

TEST_F(format_options, starts_as_xml_and_stores_any_value_unchecked)
{
    EXPECT_EQ(format(), ffXml);
    EXPECT_FALSE(options.query<IHtmlFormatOptions>());
    // put_format stores 7 and -1, which are outside the named range, without complaint.
    for (LONG value : { LONG(ffText), LONG(ffExcel), LONG(7), LONG(-1) }) {
        ASSERT_EQ(options->put_format(value), S_OK) << value;
        EXPECT_EQ(format(), value);
    }
}

TEST_F(format_options, every_named_format_round_trips)
{
    // Walks ffXml to ffExcel as consecutive values, saving each, comparing the Format attribute
    // with the table, and loading it into a fresh object.
    for (LONG value = ffXml; value <= ffExcel; ++value) {
        ASSERT_EQ(options->put_format(value), S_OK);
        auto element = new_element(u"FormatOptions");
        ASSERT_EQ(persist->save(&element), S_OK);
        EXPECT_EQ(element.get_attribute(u"Format"), names[value]);

        auto loaded = create_instance<IFormatOptions>(CLSID_FormatOptions);
        ASSERT_EQ(loaded.query<IPersistXML>()->load(&element), S_OK);
        LONG read = -100;
        loaded->get_format(&read);
        EXPECT_EQ(read, value);
    }
    auto element = new_element(u"FormatOptions");
    options->put_format(ffText);
    persist->save(&element);
    EXPECT_EQ(to_utf8(element.xml()), "<FormatOptions Format=\"ffText\"/>");

    bstr_t tag;
    ASSERT_EQ(persist->GetTagName(tag.put()), S_OK);
    EXPECT_EQ(tag.view(), u"FormatOptions");
    CLSID id {};
    ASSERT_EQ(persist->GetClassID(&id), S_OK);
    EXPECT_EQ(id, CLSID_FormatOptions);
}

TEST_F(format_options, an_unknown_format_fails_and_leaves_the_format)
{
    options->put_format(ffPdf);
    // Names match exactly: wrong case, a missing attribute, an empty value and a trailing space
    // all fail.
    for (const char16_t* text : { u"<FormatOptions Format=\"fftext\"/>", u"<FormatOptions/>",
             u"<FormatOptions Format=\"\"/>", u"<FormatOptions Format=\"ffHtml \"/>" }) {
        auto element = parse(text);
        EXPECT_EQ(persist->load(&element), E_FAIL) << to_utf8(text);
        auto error = last_error();
        EXPECT_EQ(error.description, u"unknown format");
        EXPECT_EQ(error.source, u"FormatOptions.load");
        EXPECT_EQ(error.iid, IPersistXML::iid);
        // A failed load leaves the format set before it, ffPdf.
        EXPECT_EQ(format(), ffPdf);
    }
}

TEST_F(format_options, a_format_outside_the_table_is_refused_by_save)
{
    // Save checks the range that put_format does not. For 7 the message reads "cannot save format
    // 7: only formats 0 (ffXml) to 6 (ffExcel) have a name".
    for (LONG value : { -1L, 7L, 1000L }) {
        options->put_format(value);
        auto element = new_element(u"FormatOptions");
        EXPECT_EQ(persist->save(&element), E_FAIL) << value;
        auto error = last_error();
        EXPECT_EQ(to_utf8(error.description),
            "cannot save format " + std::to_string(value) + ": only formats 0 (ffXml) to 6 (ffExcel) have a name");
        EXPECT_EQ(error.source, u"FormatOptions.save");
        // No Format attribute is written on failure, and the stored value stays as set.
        EXPECT_FALSE(element.get_attribute(u"Format").has_value()) << value;
        EXPECT_EQ(format(), value);
    }
}

TEST_F(format_options, missing_result_places_are_refused_without_error_information)
{
    // Clears pending error information so the null calls are checked for setting none.
    take_error_info();
    EXPECT_EQ(options->get_format(nullptr), E_POINTER);
    EXPECT_EQ(persist->GetTagName(nullptr), E_POINTER);
    EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);
    EXPECT_TRUE(no_error_info());
}

} // namespace
