// The SMTP location: the mail account fields on top of a URL location, clone, persistence as a
// URL location, and reset from the user's default mail account in the registry store.
#include <functional>
#include <span>

#include "platform/registry_key.h"
#include "reportcfg/iprotectedurl.h"
#include "support/location_fixture.h"

namespace {

// The key under HKEY_CURRENT_USER from which reset reads the default mail account and its account
// keys.
constexpr const char* settings_key = "Software\\Microsoft\\Internet Account Manager";

// Text with its terminating NUL, stored as a value of `type`.
void write_value(const std::string& key, const char* name, DWORD type, const std::string& data)
{
    // c_str guarantees a NUL after the text, so size plus one bytes covers the text and its
    // terminator.
    registry_key_t::create(HKEY_CURRENT_USER, key)
        .write_value(name, type, std::span(reinterpret_cast<const BYTE*>(data.c_str()), data.size() + 1));
}

void write_dword(const std::string& key, const char* name, DWORD value)
{
    registry_key_t::create(HKEY_CURRENT_USER, key).write_dword(name, value);
}

// A default account "Work" with every value reset reads; `except` is left out.
void write_account(const char* except = nullptr)
{
    // The default account name must match the subkey under Accounts written below.
    write_value(settings_key, "Default Mail Account", REG_SZ, "Work");
    const std::string account = std::string(settings_key) + "\\Accounts\\Work";
    const std::pair<const char*, const char*> values[] = {
        { "SMTP Server", "smtp.example.org" },
        { "Account Name", "Work mail" },
        { "SMTP Email Address", "reports@example.org" },
        { "SMTP Reply To Email Address", "desk@example.org" },
    };
    // Leaving out the value named by `except` lets a case see what reset does when that value is
    // missing.
    for (auto const& [name, data] : values)
        if (!except || std::string_view(name) != except)
            write_value(account, name, REG_SZ, data);
}

class smtp_location : public location_test {
protected:
    com_ptr<ISmtpAccount> account = create_instance<ISmtpAccount>(CLSID_SMTPLocation);

    // Sets all six fields to a field prefix plus `mark`, for example "url-1" and "server-1" for
    // mark "1", so a test can tell which fields a later step kept.
    void fill(ISmtpAccount* target, std::u16string_view mark)
    {
        auto with = [&](const char16_t* field) { return std::u16string(field) + std::u16string(mark); };
        set(target, &IProtectedURL::put_url, with(u"url-"));
        set(target, &IProtectedURL::put_user_name, with(u"user-"));
        set(target, &IProtectedURL::put_password, with(u"password-"));
        set(target, &ISmtpAccount::put_server, with(u"server-"));
        set(target, &ISmtpAccount::put_from, with(u"from-"));
        set(target, &ISmtpAccount::put_reply_to, with(u"reply-"));
    }
    // Joins the six fields in a fixed order with "|", so a new object gives "|||||".
    std::string fields(ISmtpAccount* source)
    {
        auto all = text(source, &IProtectedURL::get_url) + u"|" + text(source, &IProtectedURL::get_user_name) + u"|"
            + text(source, &IProtectedURL::get_password) + u"|" + text(source, &ISmtpAccount::get_server) + u"|"
            + text(source, &ISmtpAccount::get_from) + u"|" + text(source, &ISmtpAccount::get_reply_to);
        return to_utf8(all);
    }
};

TEST_F(smtp_location, answers_both_interfaces_with_one_object)
{
    auto url = account.query<IProtectedURL>();
    ASSERT_TRUE(url);
    // Both interfaces must give the same IUnknown pointer to be one object.
    EXPECT_EQ(static_cast<IUnknown*>(url.get()), static_cast<IUnknown*>(account.get()));
    EXPECT_TRUE(url.query<ISmtpAccount>() == account);
    EXPECT_EQ(fields(account.get()), "|||||");
}

TEST_F(smtp_location, persists_as_a_url_location_with_only_its_url_fields)
{
    fill(account.get(), u"1");
    auto persist = account.query<IPersistXML>();
    CLSID id {};
    ASSERT_EQ(persist->GetClassID(&id), S_OK);
    // The class reported for persistence is the URL location's, not the SMTP location's.
    EXPECT_EQ(id, CLSID_URLLocation);
    bstr_t tag;
    ASSERT_EQ(persist->GetTagName(tag.put()), S_OK);
    EXPECT_EQ(tag.view(), u"URLLocation");

    auto element = new_element(u"URLLocation");
    ASSERT_EQ(persist->save(&element), S_OK);
    std::vector<std::u16string> names;
    for (auto const& attribute : element.attributes())
        names.push_back(attribute.qualified_name);
    // Only the three URL fields are written, in the order URL, UserName, Password.
    EXPECT_EQ(names, (std::vector<std::u16string> { u"URL", u"UserName", u"Password" }));

    auto loaded = create_instance<ISmtpAccount>(CLSID_SMTPLocation);
    fill(loaded.get(), u"2");
    ASSERT_EQ(loaded.query<IPersistXML>()->load(&element), S_OK);
    // Loading replaces the three URL fields with the saved "1" values and keeps the server, from
    // and reply-to fields set to "2" before the load.
    EXPECT_EQ(fields(loaded.get()), "url-1|user-1|password-1|server-2|from-2|reply-2");
}

TEST_F(smtp_location, clone_gives_an_independent_smtp_location_with_all_six_fields)
{
    fill(account.get(), u"1");
    com_ptr<IProtectedURL> copy;
    ASSERT_EQ(account->clone(copy.put()), S_OK);
    auto copied = copy.query<ISmtpAccount>();
    ASSERT_TRUE(copied) << "a clone keeps the class";
    // The clone is a distinct object, and filling it with "2" below leaves the original at "1".
    EXPECT_FALSE(copied == account);
    EXPECT_EQ(fields(copied.get()), "url-1|user-1|password-1|server-1|from-1|reply-1");

    fill(copied.get(), u"2");
    EXPECT_EQ(fields(account.get()), "url-1|user-1|password-1|server-1|from-1|reply-1");
}

TEST_F(smtp_location, reset_reads_the_default_account_and_stops_at_the_first_failure)
{
    const std::string account_key = std::string(settings_key) + "\\Accounts\\Work";
    struct reset_case {
        const char* what;
        std::function<void()> prepare;
        LONG error; // 0: success
        const char* expected;
    };
    // Reset never touches the URL and password; it empties server, from and reply-to even when it
    // fails before reading them, while the user name keeps its value until Account Name is read; a
    // failure keeps only the values read before it.
    const reset_case cases[] = {
        { "a complete account", [] { write_account(); }, 0,
            "url-0|Work mail|password-0|smtp.example.org|reports@example.org|desk@example.org" },
        { "expandable strings, taken as stored",
            [&] {
                write_account();
                // A REG_EXPAND_SZ value is stored as "%MAILHOST%" and reset keeps it unexpanded.
                write_value(account_key, "SMTP Server", REG_EXPAND_SZ, "%MAILHOST%");
            },
            0, "url-0|Work mail|password-0|%MAILHOST%|reports@example.org|desk@example.org" },
        { "no mail settings", [] {}, ERROR_FILE_NOT_FOUND, "url-0|user-0|password-0|||" },
        { "a default account without its key",
            [] { write_value(settings_key, "Default Mail Account", REG_SZ, "Home"); }, ERROR_FILE_NOT_FOUND,
            "url-0|user-0|password-0|||" },
        { "a default account name of another type", [] { write_dword(settings_key, "Default Mail Account", 1); },
            ERROR_INVALID_DATATYPE, "url-0|user-0|password-0|||" },
        { "no sender address", [] { write_account("SMTP Email Address"); }, ERROR_FILE_NOT_FOUND,
            "url-0|Work mail|password-0|smtp.example.org||" },
        { "a reply-to address of another type",
            [&] {
                write_account();
                write_dword(account_key, "SMTP Reply To Email Address", 7);
            },
            ERROR_INVALID_DATATYPE, "url-0|Work mail|password-0|smtp.example.org|reports@example.org|" },
    };
    for (auto const& c : cases) {
        // Wiping the Software tree keeps one case's registry values from reaching the next.
        delete_registry_tree(HKEY_CURRENT_USER, "Software");
        c.prepare();
        // Refilling with "0" before each reset shows which fields reset replaced, emptied or left.
        fill(account.get(), u"0");
        HRESULT hr = account->reset();
        if (c.error == 0) {
            EXPECT_EQ(hr, S_OK) << c.what;
        } else {
            EXPECT_EQ(hr, E_FAIL) << c.what;
            auto error = last_error();
            // The description starts with "win32 error " and the code's number, for example "win32
            // error 2" for ERROR_FILE_NOT_FOUND; only that prefix is compared.
            auto expected = "win32 error " + std::to_string(c.error);
            EXPECT_EQ(to_utf8(error.description).substr(0, expected.size()), expected) << c.what;
            EXPECT_EQ(error.source, u"SMTPLocation.reset") << c.what;
            EXPECT_EQ(error.iid, ISmtpAccount::iid) << c.what;
        }
        EXPECT_EQ(fields(account.get()), c.expected) << c.what;
    }
}

TEST_F(smtp_location, missing_result_places_are_refused_without_error_information)
{
    // Pending error information is taken first so no_error_info below sees only what these calls
    // leave.
    take_error_info();
    EXPECT_EQ(account->get_server(nullptr), E_POINTER);
    EXPECT_EQ(account->get_from(nullptr), E_POINTER);
    EXPECT_EQ(account->get_reply_to(nullptr), E_POINTER);
    EXPECT_EQ(account->get_url(nullptr), E_POINTER);
    EXPECT_EQ(account->clone(nullptr), E_POINTER);
    // Refusing a null result place with E_POINTER sets no error information.
    EXPECT_TRUE(no_error_info());
}

} // namespace
