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

std::u16string parse_error_t::description() const
{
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
