#include "platform/xml/parse_error.h"

#include <cstdio>

#include "common/utf.h"
#include "parser.h"
#include "platform/com_error.h"

namespace xml {

HRESULT parse_error_code(int libxml2_error) noexcept
{
    return static_cast<HRESULT>(
        static_cast<std::uint32_t>(parse_error_base) + (static_cast<std::uint32_t>(libxml2_error) & 0x7FFFu));
}

bool parse_error_t::is_parse_error() const noexcept
{
    return (static_cast<std::uint32_t>(code) & 0xFFFF8000u) == static_cast<std::uint32_t>(parse_error_base);
}

std::u16string parse_error_t::description() const
{
    if (!is_parse_error())
        return reason;
    char head[96];
    std::snprintf(
        head, sizeof head, "MSXML parse error 0x%x at line %ld(pos %ld):", static_cast<unsigned>(code), line, linepos);
    return to_utf16(head) + reason + u"\nfile:" + url + u"\nline:" + srctext;
}

void parse_error_t::raise() const
{
    throw com_error(code, to_utf8(description()));
}

} // namespace xml
