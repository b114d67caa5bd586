// One profile: its texts and option objects, its Profile element, and its reports object.
#include <functional>

#include "platform/xml.h"
#include "reportcfg/ipersistxml.h"
#include "reportcfg/itimerange.h"
#include "support/profiles_fixture.h"

namespace {

// Fixture with one collection that holds one profile named "Weekly". element wraps profile text in
// a Profiles root that binds xsi and returns the first child element; saved saves the profile into
// a fresh Profile element and returns it.
class profile_test : public profiles_test_base {
protected:
    com_ptr<IProfiles> profiles = create_instance<IProfiles>(CLSID_Profiles);
    // The profile is made by the collection through add, so it belongs to profiles from the start
    // and can name it.
    com_ptr<IProfile> profile = add(profiles.get(), u"Weekly");
    // The profile's XML persistence interface, used for save, load, GetTagName and GetClassID.
    com_ptr<IPersistXML> persist = profile.query<IPersistXML>();

    // A Profile element inside a profiles root that binds the xsi prefix.
    xml::element_t element(std::u16string_view profile_text)
    {
        // The root declares the xsi prefix, so the xsi:nil attributes in the given text, and those
        // that save writes, resolve to the schema-instance namespace.
        std::u16string text = u"<Profiles xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
            + std::u16string(profile_text) + u"</Profiles>";
        // Every call loads into the same document member, replacing what an earlier call loaded
        // there.
        EXPECT_TRUE(document.load_xml(std::u16string_view(text)));
        // The first child element of the root is the element the profile text describes.
        return document.document_element()->child_elements().at(0);
    }
    xml::element_t saved()
    {
        // Starts from an empty Profile element, so every attribute and child in the result comes
        // from save.
        auto target = element(u"<Profile/>");
        EXPECT_EQ(persist->save(&target), S_OK);
        return target;
    }
    // Holds the parsed tree that element and saved return parts of; as a member it lives as long
    // as the fixture.
    xml::document_t document;
};

using text_getter = HRESULT (IProfile::*)(BSTR*);
using text_setter = HRESULT (IProfile::*)(BSTR);

// One text property: the attribute it is saved as, and member pointers to its setter and getter,
// so a single loop tests all six texts.
struct text_property {
    const char* attribute;
    text_setter put;
    text_getter get;
};
// Attribute names and property names differ in places: ReportDir is paired with put_report,
// TypeName with put_type.
const text_property text_properties[] = {
    { "Name", &IProfile::put_name, &IProfile::get_name },
    { "Description", &IProfile::put_description, &IProfile::get_description },
    { "WorkDir", &IProfile::put_work_dir, &IProfile::get_work_dir },
    { "Template", &IProfile::put_template_, &IProfile::get_template_ },
    { "ReportDir", &IProfile::put_report, &IProfile::get_report },
    { "TypeName", &IProfile::put_type, &IProfile::get_type },
};

TEST_F(profile_test, texts_are_stored_and_saved_as_their_attributes)
{
    // The name "Weekly" is the one the fixture's add call gave.
    EXPECT_EQ(text_of(profile.get(), &IProfile::get_name), u"Weekly");
    for (auto const& p : text_properties) {
        // Each property gets its own value, for example "value of WorkDir", so a setter that wrote
        // another property's field would show.
        auto value = to_utf16(std::string("value of ") + p.attribute);
        // ->* calls the setter through its member pointer on the profile.
        ASSERT_EQ((profile.get()->*p.put)(bstr_t(value).get()), S_OK) << p.attribute;
        EXPECT_EQ(text_of(profile.get(), p.get), value) << p.attribute;
        EXPECT_EQ(saved().get_attribute(to_utf16(p.attribute)), value) << p.attribute;
        // An absent text and an empty one are the same, and both are saved as an empty value.
        ASSERT_EQ((profile.get()->*p.put)(nullptr), S_OK) << p.attribute;
        EXPECT_EQ(text_of(profile.get(), p.get), u"") << p.attribute;
        EXPECT_EQ(saved().get_attribute(to_utf16(p.attribute)), u"") << p.attribute;
    }
}

TEST_F(profile_test, a_new_profile_saves_its_name_five_empty_texts_and_three_nil_children)
{
    // A new profile has no time range, import or export options, so all three children are written
    // with xsi:nil, after the six text attributes in a fixed order.
    EXPECT_EQ(saved().xml(),
        u"<Profile Name=\"Weekly\" Description=\"\" WorkDir=\"\" Template=\"\" ReportDir=\"\" "
        u"TypeName=\"\"><TimeRange xsi:nil=\"true\"/><ImportOptions xsi:nil=\"true\"/>"
        u"<ExportOptions xsi:nil=\"true\"/></Profile>");

    auto range = create_instance<ITimeRange>(CLSID_TimeRange);
    range->put_id(trLastWeek);
    profile->put_time_range(range.get());
    // Once a time range is set, the first child is written as the time range's own element with
    // its Id.
    EXPECT_EQ(saved().child_elements().at(0).xml(), u"<TimeRange Id=\"trLastWeek\"/>");

    // Loading the nil children gives none of the three objects back.
    auto nil_children = element(u"<Profile Name=\"n\"><TimeRange xsi:nil=\"true\"/>"
                                u"<ImportOptions xsi:nil=\"true\"/><ExportOptions xsi:nil=\"true\"/></Profile>");
    ASSERT_EQ(persist->load(&nil_children), S_OK);
    com_ptr<ITimeRange> no_range;
    com_ptr<IImportOptions> no_import;
    com_ptr<IExportOptions> no_export;
    EXPECT_EQ(profile->get_time_range(no_range.put()), S_OK);
    EXPECT_EQ(profile->get_import_options(no_import.put()), S_OK);
    EXPECT_EQ(profile->get_export_options(no_export.put()), S_OK);
    // Each getter returned S_OK and a null object for its nil child.
    EXPECT_FALSE(no_range || no_import || no_export);
}

TEST_F(profile_test, object_setters_keep_the_callers_object_itself)
{
    auto range = create_instance<ITimeRange>(CLSID_TimeRange);
    ASSERT_EQ(profile->put_time_range(range.get()), S_OK);
    // Changed after the put: the check below shows the profile holds this same object, not a copy
    // made at the put.
    range->put_id(trLastMonth);
    com_ptr<ITimeRange> held;
    ASSERT_EQ(profile->get_time_range(held.put()), S_OK);
    EXPECT_EQ(held.get(), range.get());

    // A load replaces the object: the old one is no longer the profile's.
    auto loaded = element(u"<Profile><TimeRange Id=\"trAll\"/><ImportOptions xsi:nil=\"true\"/>"
                          u"<ExportOptions xsi:nil=\"true\"/></Profile>");
    // The load builds a new time range from the TimeRange element in place of the held one.
    ASSERT_EQ(persist->load(&loaded), S_OK);
    // Changing the old object now must not reach the profile's time range, which reads trAll.
    range->put_id(trLastHour);
    ASSERT_EQ(profile->get_time_range(held.put()), S_OK);
    ASSERT_TRUE(held);
    EXPECT_NE(held.get(), range.get());
    LONG kind = -1;
    held->get_id(&kind);
    EXPECT_EQ(kind, trAll);

    // A null object clears the time range; the getter then gives null with S_OK.
    ASSERT_EQ(profile->put_time_range(nullptr), S_OK);
    ASSERT_EQ(profile->get_time_range(held.put()), S_OK);
    EXPECT_FALSE(held);
}

TEST_F(profile_test, a_failed_load_keeps_what_it_read_before_the_failure)
{
    auto range = create_instance<ITimeRange>(CLSID_TimeRange);
    // This object stays in place through the failed load below.
    profile->put_time_range(range.get());
    auto without_time_range = element(u"<Profile Name=\"New\" Description=\"d\" WorkDir=\"w\" ReportDir=\"r\" "
                                      u"TypeName=\"t\"><ImportOptions xsi:nil=\"true\"/>"
                                      u"<ExportOptions xsi:nil=\"true\"/></Profile>");
    // Set after the element was built; the element has no Template attribute, and the load turns
    // this text into an empty one.
    profile->put_template_(bstr_t(u"old template").get());

    // The element has no TimeRange child, and the load stops there with E_POINTER. The attributes
    // were read first, so Name and TypeName already hold the new values.
    EXPECT_EQ(persist->load(&without_time_range), E_POINTER);
    auto error = last_error();
    EXPECT_EQ(error.source, u"load");
    EXPECT_EQ(error.iid, IPersistXML::iid);
    EXPECT_EQ(text_of(profile.get(), &IProfile::get_name), u"New");
    EXPECT_EQ(text_of(profile.get(), &IProfile::get_type), u"t");
    EXPECT_EQ(text_of(profile.get(), &IProfile::get_template_), u"") << "a missing attribute reads as empty";
    com_ptr<ITimeRange> held;
    profile->get_time_range(held.put());
    EXPECT_EQ(held.get(), range.get()) << "the child that failed is not replaced";

    // A null element is refused with E_POINTER as well.
    EXPECT_EQ(persist->load(nullptr), E_POINTER);
}

TEST_F(profile_test, equal_and_empty_names_are_accepted)
{
    auto other = add(profiles.get(), u"Other");
    // Two profiles may share a name; put_name refuses neither duplicate nor empty names.
    ASSERT_EQ(other->put_name(bstr_t(u"Weekly").get()), S_OK);
    // A lookup by name gives the first profile in collection order with that name, still the
    // original one.
    EXPECT_EQ(item(profiles.get(), variant_t(u"Weekly")).get(), profile.get());
    // After the first profile's name is emptied, the same lookup reaches the second profile, and
    // the empty name is saved as an empty attribute.
    ASSERT_EQ(profile->put_name(bstr_t(u"").get()), S_OK);
    EXPECT_EQ(saved().get_attribute(u"Name"), u"");
    EXPECT_EQ(item(profiles.get(), variant_t(u"Weekly")).get(), other.get());
}

TEST_F(profile_test, reports_are_made_once_from_the_report_path_of_that_moment)
{
    // The report path points at a folder that has one subfolder, and the reports object counts one
    // item for it.
    std::filesystem::create_directories(folder / "first");
    profile->put_report(bstr_t(to_utf16(folder.string())).get());
    com_ptr<IReports> reports;
    ASSERT_EQ(profile->get_reports(reports.put()), S_OK);
    // The report path is emptied after the first get_reports; the second call gives back the same
    // object, still counting 1, so the reports object is built once from the path as it was then.
    profile->put_report(bstr_t(u"").get());
    com_ptr<IReports> again;
    ASSERT_EQ(profile->get_reports(again.put()), S_OK);
    EXPECT_EQ(again.get(), reports.get());
    LONG count = 0;
    again->get_count(&count);
    EXPECT_EQ(count, 1);
    com_ptr<IProfile> owner;
    // The reports object names the profile that made it.
    ASSERT_EQ(reports->get_profile(owner.put()), S_OK);
    EXPECT_EQ(owner.get(), profile.get());
}

TEST_F(profile_test, answers_its_interfaces_and_identity)
{
    com_ptr<IUnknown> found;
    EXPECT_EQ(profile->QueryInterface(IPersist::iid, found.put_void()), S_OK);
    // The IPersist answer is the same pointer as the IPersistXML interface.
    EXPECT_EQ(static_cast<void*>(found.get()), static_cast<void*>(persist.get()));
    EXPECT_EQ(profile->QueryInterface(ISupportErrorInfo::iid, found.put_void()), S_OK);
    // A profile answers neither IProvideClassInfo nor IPersistFile; the collection answers both.
    EXPECT_EQ(profile->QueryInterface(IProvideClassInfo::iid, found.put_void()), E_NOINTERFACE);
    EXPECT_EQ(profile->QueryInterface(IPersistFile::iid, found.put_void()), E_NOINTERFACE);

    // Seeded with the collection's class id, so the check below shows GetClassID overwrote it.
    CLSID id = CLSID_Profiles;
    ASSERT_EQ(persist->GetClassID(&id), S_OK);
    EXPECT_EQ(id, CLSID {});
    bstr_t tag;
    ASSERT_EQ(persist->GetTagName(tag.put()), S_OK);
    EXPECT_EQ(tag.view(), u"Profile");

    // Each entry pairs a method name, used to tag failures, with a call that passes null as its
    // result place.
    const std::pair<const char*, std::function<HRESULT()>> missing_places[] = {
        { "get_profiles", [&] { return profile->get_profiles(nullptr); } },
        { "get_reports", [&] { return profile->get_reports(nullptr); } },
        { "get_name", [&] { return profile->get_name(nullptr); } },
        { "get_type", [&] { return profile->get_type(nullptr); } },
        { "get_time_range", [&] { return profile->get_time_range(nullptr); } },
        { "get_import_options", [&] { return profile->get_import_options(nullptr); } },
        { "get_export_options", [&] { return profile->get_export_options(nullptr); } },
        { "GetTagName", [&] { return persist->GetTagName(nullptr); } },
    };
    take_error_info(); // what earlier tests on this thread left behind
    for (auto const& [name, call] : missing_places) {
        EXPECT_EQ(call(), E_POINTER) << name;
        // take_error_info empties what it finds, as the call above it shows, so each call is
        // judged on its own error information.
        EXPECT_FALSE(take_error_info().has_value()) << name;
    }
}

} // namespace
