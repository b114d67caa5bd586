/*
 * Writes and reads a protected URL's three fields as attributes of one element. The password
 * passes through protect_text on save and, when stored in protected form, through unprotect_text
 * on load, so a password is in clear text only in memory.
 */
#include "options/url_location_base.h"

#include "persist/xml_value.h"
#include "platform/protect.h"

namespace reportcfg {

void save_url_fields(xml::element_t& element, const url_fields& fields)
{
    write_text_attribute(element, u"URL", fields.url);
    write_text_attribute(element, u"UserName", fields.user_name);
    write_text_attribute(element, u"Password", fields.password.empty() ? u"" : protect_text(fields.password));
}

void load_url_fields(const xml::element_t& element, url_fields& fields)
{
    fields.url = read_text_attribute(element, u"URL");
    fields.user_name = read_text_attribute(element, u"UserName");
    auto password = read_text_attribute(element, u"Password");
    fields.password = is_protected(std::u16string_view(password)) ? unprotect_text(password) : password;
}

} // namespace reportcfg
