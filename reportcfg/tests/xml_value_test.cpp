// The shared XML value encodings: text and boolean attributes, nil children and child objects.
#include "persist/xml_value.h"
#include "reportcfg/itimerange.h"
#include "support/component_fixture.h"

using namespace reportcfg;

namespace {

// The root declares the xsi prefix, which the nil helpers need to write and read xsi:nil.
constexpr const char16_t* profiles_root
    = u"<Profiles xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">";

class xml_value : public component_test {
protected:
    // Wraps the body in the root element; if parsing fails, the parser's reason is reported.
    xml::element_t root(std::u16string body)
    {
        std::u16string text = std::u16string(profiles_root) + body + u"</Profiles>";
        EXPECT_TRUE(document.load_xml(std::u16string_view(text))) << to_utf8(document.parse_error().reason);
        return *document.document_element();
    }
    xml::document_t document;
};

TEST_F(xml_value, booleans_are_true_only_for_exactly_true)
{
    struct bool_case {
        const char16_t* attribute;
        bool expected;
    };
    // Only the exact lowercase "true" reads as true; "True", "1" and an empty value read as false
    // rather than failing.
    const bool_case cases[] = { { u"a=\"true\"", true }, { u"a=\"True\"", false }, { u"a=\"1\"", false },
                                { u"a=\"false\"", false }, { u"a=\"\"", false } };
    for (auto const& c : cases) {
        auto element = root(u"<E " + std::u16string(c.attribute) + u"/>").child_elements().at(0);
        EXPECT_EQ(read_bool_attribute(element, u"a"), c.expected) << to_utf8(c.attribute);
    }

    auto element = root(u"<E/>").child_elements().at(0);
    // An absent attribute throws com_error with E_FAIL instead of reading as false.
    try {
        read_bool_attribute(element, u"a");
        FAIL() << "an absent boolean must fail";
    } catch (const com_error& error) {
        EXPECT_EQ(error.code(), E_FAIL);
        EXPECT_EQ(error.record().description, u"neither VT_BOOL or VT_BSTR");
    }

    // Booleans are written in lowercase, the one spelling that reading accepts as true.
    write_bool_attribute(element, u"a", true);
    write_bool_attribute(element, u"b", false);
    EXPECT_EQ(element.get_attribute(u"a"), u"true");
    EXPECT_EQ(element.get_attribute(u"b"), u"false");
}

TEST_F(xml_value, text_attributes_treat_absent_and_empty_alike)
{
    auto element = root(u"<E/>").child_elements().at(0);
    EXPECT_EQ(read_text_attribute(element, u"name"), u"");
    // Writing an empty text still creates the attribute; reading gives "" whether it is absent or
    // empty.
    write_text_attribute(element, u"name", u"");
    EXPECT_EQ(element.get_attribute(u"name"), u"") << "an empty value, not an absent attribute";
    EXPECT_EQ(read_text_attribute(element, u"name"), u"");
    // Markup characters survive because they are escaped on write and unescaped on read.
    write_text_attribute(element, u"name", u"Weekly <report> & \"more\"");
    EXPECT_EQ(read_text_attribute(element, u"name"), u"Weekly <report> & \"more\"");
}

TEST_F(xml_value, an_absent_child_round_trips_as_a_nil_element)
{
    auto parent = root(u"<Profile/>").child_elements().at(0);
    // A null object is saved as an element carrying only xsi:nil="true", and loading that element
    // gives a null pointer.
    save_child(parent, u"TimeRange", nullptr);
    EXPECT_EQ(to_utf8(parent.xml()), "<Profile><TimeRange xsi:nil=\"true\"/></Profile>");
    EXPECT_FALSE(load_child_object(parent, u"TimeRange", CLSID_TimeRange));
}

TEST_F(xml_value, a_present_child_is_saved_without_nil_and_loaded_as_a_new_object)
{
    auto parent = root(u"<Profile/>").child_elements().at(0);
    auto range = create_instance<ITimeRange>(CLSID_TimeRange);
    range->put_id(trLastHour);
    save_child(parent, u"TimeRange", range.get());
    EXPECT_EQ(to_utf8(parent.xml()), "<Profile><TimeRange Id=\"trLastHour\"/></Profile>");

    // Loading creates a new object of the given class (a different pointer) and fills it from the
    // element.
    auto loaded = load_child<ITimeRange>(parent, u"TimeRange", CLSID_TimeRange);
    ASSERT_TRUE(loaded);
    EXPECT_NE(loaded.get(), range.get());
    LONG kind = 0;
    loaded->get_id(&kind);
    EXPECT_EQ(kind, trLastHour);
}

TEST_F(xml_value, nil_means_exactly_true)
{
    struct nil_case {
        const char16_t* child;
        bool loads_object;
    };
    // Only xsi:nil exactly equal to "true" means absent; "false", "1" and no nil attribute all
    // load an object.
    const nil_case cases[] = { { u"<TimeRange xsi:nil=\"true\" Id=\"trAll\"/>", false },
                               { u"<TimeRange xsi:nil=\"false\" Id=\"trAll\"/>", true },
                               { u"<TimeRange xsi:nil=\"1\" Id=\"trAll\"/>", true },
                               { u"<TimeRange Id=\"trAll\"/>", true } };
    for (auto const& c : cases) {
        auto parent = root(u"<Profile>" + std::u16string(c.child) + u"</Profile>").child_elements().at(0);
        EXPECT_EQ(bool(load_child_object(parent, u"TimeRange", CLSID_TimeRange)), c.loads_object) << to_utf8(c.child);
    }
    // is_nil refuses a null element by throwing.
    EXPECT_THROW(is_nil(nullptr), com_error);
}

TEST_F(xml_value, a_missing_child_element_fails_with_invalid_pointer)
{
    auto parent = root(u"<Profile/>").child_elements().at(0);
    // A child element that is missing entirely fails with E_POINTER, unlike a nil child, which
    // gives a null pointer.
    try {
        load_child_object(parent, u"TimeRange", CLSID_TimeRange);
        FAIL() << "a missing child element must fail";
    } catch (const com_error& error) {
        EXPECT_EQ(error.code(), E_POINTER);
    }
}

TEST_F(xml_value, the_first_descendant_in_document_order_is_loaded)
{
    // The search covers all descendants: the nested trLastDay element comes before the direct
    // trAll child in document order, so it is the one loaded.
    auto parent = root(u"<Profile><Deep><TimeRange Id=\"trLastDay\"/></Deep><TimeRange Id=\"trAll\"/></Profile>")
                      .child_elements()
                      .at(0);
    auto loaded = load_child<ITimeRange>(parent, u"TimeRange", CLSID_TimeRange);
    ASSERT_TRUE(loaded);
    LONG kind = 0;
    loaded->get_id(&kind);
    EXPECT_EQ(kind, trLastDay);
}

} // namespace
