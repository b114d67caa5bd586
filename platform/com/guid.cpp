// GUID texts and parsing.
#include "platform/guid.h"

#include <cstdio>

#include "common/utf.h"
#include "win32/com.h"

namespace {

// The pattern consumes Data1, Data2, Data3 and the eight Data4 bytes in that order. 40 characters
// hold the 38-character braced form plus its terminator.
std::string format_guid(const GUID& g, const char* pattern)
{
    char text[40];
    std::snprintf(text, sizeof text, pattern, g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

// Returns -1 for any character that is not a hex digit, which callers treat as a parse failure.
int hex_value(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

std::string guid_to_string(const GUID& guid)
{
    return format_guid(guid, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}");
}

std::string guid_to_lower_string(const GUID& guid)
{
    return format_guid(guid, "{%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}");
}

// Accepts the 36-character bare form or the 38-character braced form. Any other length, or a
// 38-character text without braces at both ends, gives nullopt.
std::optional<GUID> parse_guid(std::string_view text)
{
    if (text.size() == 38) {
        if (text.front() != '{' || text.back() != '}')
            return std::nullopt;
        text = text.substr(1, 36);
    }
    if (text.size() != 36)
        return std::nullopt;
    std::uint8_t bytes[16];
    std::size_t at = 0;
    for (int i = 0; i < 16; ++i) {
        // Dashes sit at offsets 8, 13, 18 and 23, so the check runs before bytes 4, 6, 8 and 10.
        // For example, after four byte pairs the offset is 8.
        if (at == 8 || at == 13 || at == 18 || at == 23) {
            if (text[at] != '-')
                return std::nullopt;
            ++at;
        }
        int high = hex_value(text[at]), low = hex_value(text[at + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = static_cast<std::uint8_t>(high * 16 + low);
        at += 2;
    }
    GUID guid {};
    // The text is read most significant digit first, so "01234567-..." gives Data1 0x01234567 on
    // any host byte order.
    guid.Data1 = (std::uint32_t(bytes[0]) << 24) | (std::uint32_t(bytes[1]) << 16) | (std::uint32_t(bytes[2]) << 8) | bytes[3];
    guid.Data2 = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.Data3 = static_cast<std::uint16_t>((bytes[6] << 8) | bytes[7]);
    // Data4 keeps the bytes in text order, including the two before the last dash.
    for (int i = 0; i < 8; ++i)
        guid.Data4[i] = bytes[8 + i];
    return guid;
}

extern "C" int StringFromGUID2(REFGUID guid, LPOLESTR buffer, int size)
{
    // 39 units are the 38-character braced form plus the null. The return value counts the
    // terminator, and 0 means the buffer was too small.
    if (!buffer || size < 39)
        return 0;
    auto text = to_utf16(guid_to_string(guid));
    std::copy(text.begin(), text.end(), buffer);
    buffer[text.size()] = u'\0';
    return static_cast<int>(text.size()) + 1;
}

extern "C" HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid)
{
    if (!text || !clsid)
        return E_INVALIDARG;
    std::u16string_view wide(text);
    // Unlike parse_guid, only the braced form is accepted here. The closing brace is checked by
    // parse_guid.
    if (wide.size() != 38 || wide.front() != u'{')
        return E_INVALIDARG;
    auto parsed = parse_guid(to_utf8(wide));
    if (!parsed)
        return E_INVALIDARG;
    *clsid = *parsed;
    return S_OK;
}

// An IID uses the same text form, so parsing is shared.
extern "C" HRESULT IIDFromString(LPCOLESTR text, IID* iid) { return CLSIDFromString(text, iid); }
