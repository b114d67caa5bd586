// The URL location: its fields, clone, and its element with the password kept protected.
#include "platform/protect.h"
#include "reportcfg/iprotectedurl.h"
#include "support/location_fixture.h"

namespace {

// Each test gets a fresh location whose protected password uses the key file that location_test
// sets up.
class url_location : public location_test {
protected:
    com_ptr<IProtectedURL> location = create_instance<IProtectedURL>(CLSID_URLLocation);
    com_ptr<IPersistXML> persist = location.query<IPersistXML>();

    void fill(IProtectedURL* target, std::u16string_view url, std::u16string_view user, std::u16string_view password)
    {
        set(target, &IProtectedURL::put_url, url);
        set(target, &IProtectedURL::put_user_name, user);
        set(target, &IProtectedURL::put_password, password);
    }
    // The three fields are joined with '|', so an empty field shows as nothing between bars; all
    // three empty gives "||".
    std::u16string fields(IProtectedURL* source)
    {
        return text(source, &IProtectedURL::get_url) + u"|" + text(source, &IProtectedURL::get_user_name) + u"|"
            + text(source, &IProtectedURL::get_password);
    }
};

TEST_F(url_location, a_new_location_saves_three_empty_attributes_and_loads_them_back)
{
    auto element = new_element(u"URLLocation");
    ASSERT_EQ(persist->save(&element), S_OK);
    // A new object writes all three attributes, each empty, in the order URL, UserName, Password.
    EXPECT_EQ(to_utf8(element.xml()), "<URLLocation URL=\"\" UserName=\"\" Password=\"\"/>");

    fill(location.get(), u"ftp://host/old", u"old", u"old");
    // Loading the empty element replaces the "old" values with empty ones, so load overwrites
    // every field rather than keeping the earlier ones.
    ASSERT_EQ(persist->load(&element), S_OK);
    EXPECT_EQ(fields(location.get()), u"||");

    bstr_t tag;
    ASSERT_EQ(persist->GetTagName(tag.put()), S_OK);
    EXPECT_EQ(tag.view(), u"URLLocation");
    CLSID id {};
    ASSERT_EQ(persist->GetClassID(&id), S_OK);
    EXPECT_EQ(id, CLSID_URLLocation);
}

TEST_F(url_location, the_password_is_saved_only_in_protected_form)
{
    // Non-ASCII characters check that protection round-trips UTF-16 text and not only ASCII.
    const std::u16string password = u"s3cr\u00e9t p\u00e4ss";
    fill(location.get(), u"ftp://reports.example/weekly.html", u"r\u00e9ports", password);
    auto element = new_element(u"URLLocation");
    ASSERT_EQ(persist->save(&element), S_OK);

    auto saved = element.get_attribute(u"Password").value_or(u"");
    EXPECT_TRUE(is_protected(std::u16string_view(saved))) << to_utf8(saved);
    // The clear password must not appear anywhere in the serialized document, not merely be
    // missing from the Password attribute.
    EXPECT_EQ(document.xml().find(password), std::u16string::npos) << to_utf8(document.xml());
    EXPECT_EQ(element.get_attribute(u"URL"), u"ftp://reports.example/weekly.html");
    EXPECT_EQ(element.get_attribute(u"UserName"), u"r\u00e9ports");

    auto loaded = create_instance<IProtectedURL>(CLSID_URLLocation);
    ASSERT_EQ(loaded.query<IPersistXML>()->load(&element), S_OK);
    EXPECT_EQ(text(loaded.get(), &IProtectedURL::get_password), password);
}

TEST_F(url_location, clear_and_absent_attributes_of_older_files_are_read)
{
    struct read_case {
        const char16_t* element;
        const char16_t* expected;
    };
    // Older files: a clear Password is read as it stands, the element name is not checked
    // (Elsewhere), absent attributes become empty and overwrite x, y and z, and a bare word that
    // only resembles the marker stays clear text.
    const read_case cases[] = {
        { u"<URLLocation URL=\"file:///r.html\" UserName=\"anna\" Password=\"plain secret\"/>",
            u"file:///r.html|anna|plain secret" },
        { u"<Elsewhere UserName=\"bob\"/>", u"|bob|" },
        { u"<URLLocation Password=\"protected\"/>", u"||protected" },
    };
    for (auto const& c : cases) {
        fill(location.get(), u"x", u"y", u"z");
        auto element = parse(c.element);
        ASSERT_EQ(persist->load(&element), S_OK) << to_utf8(c.element);
        EXPECT_EQ(fields(location.get()), c.expected) << to_utf8(c.element);
    }
}

TEST_F(url_location, a_protected_password_that_does_not_open_is_refused)
{
    fill(location.get(), u"ftp://a", u"anna", u"secret");
    auto element = new_element(u"URLLocation");
    ASSERT_EQ(persist->save(&element), S_OK);
    auto sealed = element.get_attribute(u"Password").value_or(u"");
    auto damaged = sealed;
    // The character 10 places past the marker is flipped between A and B, whichever differs, so
    // the value keeps its marker but no longer opens.
    auto& changed = damaged[protected_marker.size() + 10];
    changed = changed == u'A' ? u'B' : u'A';

    struct refused_case {
        const char* what;
        std::u16string password;
        const char* key_file;
    };
    const refused_case cases[] = {
        { "a damaged value", damaged, "protect.key" },
        { "a value sealed with another key", sealed, "other.key" },
        { "a marker with nothing after it", std::u16string(u"protected:v1:"), "protect.key" },
    };
    for (auto const& c : cases) {
        // The key file is switched before the object is created, so the "other.key" case tries to
        // open a value sealed under protect.key.
        use_key_file(c.key_file);
        auto loaded = create_instance<IProtectedURL>(CLSID_URLLocation);
        set(loaded.get(), &IProtectedURL::put_password, u"before");
        auto input = parse(u"<URLLocation URL=\"ftp://b\" UserName=\"bob\"/>");
        input.set_attribute(u"Password", c.password);
        EXPECT_EQ(loaded.query<IPersistXML>()->load(&input), E_FAIL) << c.what;
        auto error = last_error();
        EXPECT_FALSE(error.description.empty()) << c.what;
        EXPECT_EQ(error.source, u"URLLocation.load") << c.what;
        EXPECT_EQ(error.iid, IPersistXML::iid) << c.what;
        // URL and user name come first and stay read; the password is not taken as clear text.
        EXPECT_EQ(fields(loaded.get()), u"ftp://b|bob|before") << c.what;
    }
}

TEST_F(url_location, clone_gives_an_independent_url_location)
{
    fill(location.get(), u"ftp://a", u"anna", u"secret");
    com_ptr<IProtectedURL> copy;
    ASSERT_EQ(location->clone(copy.put()), S_OK);
    ASSERT_TRUE(copy);
    // Object identity is compared through IUnknown; the copy must also not answer for
    // ISmtpAccount.
    EXPECT_FALSE(copy.query<IUnknown>() == location.query<IUnknown>());
    EXPECT_FALSE(copy.query<ISmtpAccount>());
    EXPECT_EQ(fields(copy.get()), u"ftp://a|anna|secret");

    // Changing the copy must leave the original's fields as they were.
    fill(copy.get(), u"ftp://b", u"bob", u"other");
    EXPECT_EQ(fields(location.get()), u"ftp://a|anna|secret");
}

TEST_F(url_location, missing_result_places_are_refused_without_error_information)
{
    // Clears any error information left over, so the final check sees only what these calls set.
    take_error_info();
    EXPECT_EQ(location->get_url(nullptr), E_POINTER);
    EXPECT_EQ(location->get_user_name(nullptr), E_POINTER);
    EXPECT_EQ(location->get_password(nullptr), E_POINTER);
    EXPECT_EQ(location->clone(nullptr), E_POINTER);
    EXPECT_EQ(persist->GetTagName(nullptr), E_POINTER);
    EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);
    EXPECT_TRUE(no_error_info());
}

} // namespace
