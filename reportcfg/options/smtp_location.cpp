#include "options/smtp_location.h"

#include "common/win32_error.h"
#include "frame/class_table.h"
#include "platform/registry.h"

namespace reportcfg {

namespace {

// The user's mail settings: the name of the default account, and one key per account.
constexpr const char* mail_settings_key = "Software\\Microsoft\\Internet Account Manager";

void check_string_type(DWORD type)
{
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        throw win32_error(ERROR_INVALID_DATATYPE);
}

class registry_key_t {
public:
    // Opens the key for reading; throws win32_error when it is missing.
    registry_key_t(HKEY parent, const std::string& path)
    {
        check_win32(RegOpenKeyExA(parent, path.c_str(), 0, KEY_READ, &handle));
    }
    registry_key_t(const registry_key_t&) = delete;
    registry_key_t& operator=(const registry_key_t&) = delete;
    ~registry_key_t()
    {
        if (handle)
            RegCloseKey(handle);
    }

    // A string or expandable string value, as stored (not expanded), without its terminating
    // character. A missing value or one of another type throws win32_error.
    std::string read_string(const char* name) const
    {
        for (;;) {
            DWORD type = REG_NONE;
            DWORD size = 0;
            check_win32(RegQueryValueExA(handle, name, nullptr, &type, nullptr, &size));
            check_string_type(type);
            std::string data(size, '\0');
            LONG status = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
            if (status == ERROR_MORE_DATA)
                continue; // the value grew since its size was asked
            check_win32(status);
            check_string_type(type);
            data.resize(size);
            if (!data.empty() && data.back() == '\0')
                data.pop_back();
            return data;
        }
    }

    HKEY get() const noexcept { return handle; }

private:
    HKEY handle { nullptr };
};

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
        registry_key_t settings(HKEY_CURRENT_USER, mail_settings_key);
        registry_key_t account(settings.get(), "Accounts\\" + settings.read_string("Default Mail Account"));
        server = to_utf16(account.read_string("SMTP Server"));
        fields.user_name = to_utf16(account.read_string("Account Name"));
        from = to_utf16(account.read_string("SMTP Email Address"));
        reply_to = to_utf16(account.read_string("SMTP Reply To Email Address"));
    });
}

void smtp_location_t::copy_from(const smtp_location_t& other)
{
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
