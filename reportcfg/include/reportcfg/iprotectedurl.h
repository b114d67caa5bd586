// IProtectedURL and ISmtpAccount: where a finished report is delivered.
#pragma once

#include "platform/com.h"
#include "platform/oleauto.h"

struct IProtectedURL : IDispatch {
    static constexpr IID iid = make_guid("128425C5-5530-463D-8AFC-3EADFD9ABFC9");
    virtual HRESULT get_url(BSTR* url) noexcept = 0;
    virtual HRESULT put_url(BSTR url) noexcept = 0;
    virtual HRESULT get_user_name(BSTR* user_name) noexcept = 0;
    virtual HRESULT put_user_name(BSTR user_name) noexcept = 0;
    // The password in clear text; it is stored protected only when saved.
    virtual HRESULT get_password(BSTR* password) noexcept = 0;
    virtual HRESULT put_password(BSTR password) noexcept = 0;
    // A new object of the same class with copies of every field.
    virtual HRESULT clone(IProtectedURL** copy) noexcept = 0;

protected:
    ~IProtectedURL() = default;
};

struct ISmtpAccount : IProtectedURL {
    static constexpr IID iid = make_guid("41094946-8381-41CA-BBF3-1EE9494EEFB7");
    virtual HRESULT get_server(BSTR* server) noexcept = 0;
    virtual HRESULT put_server(BSTR server) noexcept = 0;
    virtual HRESULT get_from(BSTR* from) noexcept = 0;
    virtual HRESULT put_from(BSTR from) noexcept = 0;
    virtual HRESULT get_reply_to(BSTR* reply_to) noexcept = 0;
    virtual HRESULT put_reply_to(BSTR reply_to) noexcept = 0;
    // Refills the account from the user's default mail account.
    virtual HRESULT reset() noexcept = 0;

protected:
    ~ISmtpAccount() = default;
};
