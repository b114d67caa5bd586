/*
 * Implements SMTPLocation on the URL location base. The text getters and setters forward to the
 * base's get_text and put_text helpers, passing the method name and ISmtpAccount's identifier.
 * reset pulls the server, account name, sender and reply-to address from the current user's mail
 * settings in the registry. copy_from duplicates the base fields together with the three mail
 * strings.
 */
#include "options/smtp_location.h"

#include "frame/class_table.h"
#include "platform/registry_key.h"

namespace reportcfg {

namespace {

// The user's mail settings: the name of the default account, and one key per account.
constexpr const char* mail_settings_key = "Software\\Microsoft\\Internet Account Manager";

} // namespace

HRESULT smtp_location_t::get_server(BSTR* result) noexcept
{
    return get_text("get_server", ISmtpAccount::iid, result, server);
}

HRESULT smtp_location_t::put_server(BSTR value) noexcept
{
    return put_text("put_server", ISmtpAccount::iid, value, server);
}

HRESULT smtp_location_t::get_from(BSTR* result) noexcept
{
    return get_text("get_from", ISmtpAccount::iid, result, from);
}

HRESULT smtp_location_t::put_from(BSTR value) noexcept
{
    return put_text("put_from", ISmtpAccount::iid, value, from);
}

HRESULT smtp_location_t::get_reply_to(BSTR* result) noexcept
{
    return get_text("get_reply_to", ISmtpAccount::iid, result, reply_to);
}

HRESULT smtp_location_t::put_reply_to(BSTR value) noexcept
{
    return put_text("put_reply_to", ISmtpAccount::iid, value, reply_to);
}

HRESULT smtp_location_t::reset() noexcept
{
    return guarded("SMTPLocation.reset", ISmtpAccount::iid, [&] {
        server.clear();
        from.clear();
        reply_to.clear();
        // Opens the settings key under HKEY_CURRENT_USER, then the account key named by its
        // "Default Mail Account" value: a default of "X" opens "Accounts\X" below it.
        auto settings = registry_key_t::open(HKEY_CURRENT_USER, mail_settings_key);
        auto account = registry_key_t::open(settings.get(), "Accounts\\" + settings.read_string("Default Mail Account"));
        // Registry values come back as narrow strings and are converted with to_utf16 before they
        // are stored.
        server = to_utf16(account.read_string("SMTP Server"));
        // The account name fills the user name held in the base's fields, not one of this class's
        // own strings.
        fields.user_name = to_utf16(account.read_string("Account Name"));
        from = to_utf16(account.read_string("SMTP Email Address"));
        reply_to = to_utf16(account.read_string("SMTP Reply To Email Address"));
    });
}

void smtp_location_t::copy_from(const smtp_location_t& other)
{
    // Base fields first, then the three mail strings, so the copy carries everything the other
    // object holds.
    fields = other.fields;
    server = other.server;
    from = other.from;
    reply_to = other.reply_to;
}

void* smtp_location_t::find_interface(REFIID iid) noexcept
{
    return iid == IProtectedURL::iid ? static_cast<IProtectedURL*>(this) : nullptr;
}

IUnknown* create_smtp_location()
{
    return static_cast<ISmtpAccount*>(new smtp_location_t());
}

} // namespace reportcfg
