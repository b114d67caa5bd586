// The SMTPLocation class: a mail account on the fields of a URL location, with the SMTP server,
// the sender and the reply-to address, which reset() fills from the user's default mail
// account. Only the URL location's fields are persisted.
#pragma once

#include "options/url_location_base.h"

namespace reportcfg {

class smtp_location_t final : public url_location_base<smtp_location_t, ISmtpAccount> {
public:
    static constexpr const CLSID& clsid = CLSID_SMTPLocation;
    static constexpr const char* class_name = "SMTPLocation";

    HRESULT get_server(BSTR* server) noexcept override;
    HRESULT put_server(BSTR server) noexcept override;
    HRESULT get_from(BSTR* from) noexcept override;
    HRESULT put_from(BSTR from) noexcept override;
    HRESULT get_reply_to(BSTR* reply_to) noexcept override;
    HRESULT put_reply_to(BSTR reply_to) noexcept override;
    // Server, from and reply-to are emptied first; then each value is assigned as it is read,
    // so a failure part-way leaves what was read before it. URL and password are not touched.
    HRESULT reset() noexcept override;

    void copy_from(const smtp_location_t& other);
    // Answers the base interface with the same object.
    void* find_interface(REFIID iid) noexcept;

private:
    std::u16string server;
    std::u16string from;
    std::u16string reply_to;
};

} // namespace reportcfg
