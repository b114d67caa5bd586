// Value types by name and value data as text.
#include "value_text.h"

#include <strings.h>

#include <charconv>
#include <cstdio>
#include <cstring>

#include "arguments.h"

namespace {

struct type_entry {
    const char* name;
    DWORD type;
};

// Only these four types can be named with -t; type_name uses the same table, so any other type
// prints as REG_NONE or as REG_TYPE_ followed by its decimal number.
constexpr type_entry writable_types[] = {
    { "REG_SZ", REG_SZ },
    { "REG_EXPAND_SZ", REG_EXPAND_SZ },
    { "REG_DWORD", REG_DWORD },
    { "REG_BINARY", REG_BINARY },
};

// A result of -1 marks a character that is no hex digit, which parse_binary refuses.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A leading 0x or 0X switches to base 16. from_chars into a DWORD fails above 4294967295, the end
// check refuses trailing text such as "12x", and "0x" alone leaves no digits and is refused.
DWORD parse_dword(const std::string& text)
{
    std::string_view digits = text;
    int base = 10;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    DWORD value = 0;
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        throw usage_error("'" + text + "' is no REG_DWORD number (0 to 4294967295, decimal or 0x hex)");
    return value;
}

std::vector<BYTE> parse_binary(const std::string& text)
{
    // Odd lengths are refused before any byte is read; empty text gives no bytes.
    if (text.size() % 2 != 0)
        throw usage_error("REG_BINARY data '" + text + "' needs pairs of hex digits");
    std::vector<BYTE> bytes;
    for (std::size_t index = 0; index < text.size(); index += 2) {
        int const high = hex_digit(text[index]);
        int const low = hex_digit(text[index + 1]);
        if (high < 0 || low < 0)
            throw usage_error("REG_BINARY data '" + text + "' holds a character that is no hex digit");
        // The high digit comes first: "7A" is 7 * 16 + 10 = 122.
        bytes.push_back(static_cast<BYTE>(high * 16 + low));
    }
    return bytes;
}

} // namespace

std::optional<DWORD> type_named(std::string_view name)
{
    for (auto const& entry : writable_types)
        if (name.size() == std::strlen(entry.name) && strncasecmp(name.data(), entry.name, name.size()) == 0)
            return entry.type;
    return std::nullopt;
}

std::string type_name(DWORD type)
{
    for (auto const& entry : writable_types)
        if (entry.type == type)
            return entry.name;
    return type == REG_NONE ? "REG_NONE" : "REG_TYPE_" + std::to_string(type);
}

std::vector<BYTE> data_from_text(DWORD type, const std::string& text)
{
    if (type == REG_DWORD) {
        // The number is copied in host byte order; the tests expect 0x10 as the bytes 10 00 00 00.
        DWORD const value = parse_dword(text);
        std::vector<BYTE> bytes(sizeof value);
        std::memcpy(bytes.data(), &value, sizeof value);
        return bytes;
    }
    if (type == REG_BINARY)
        return parse_binary(text);
    // Every other type is taken as a string and gets a NUL, so "ab" becomes 'a', 'b', 0.
    std::vector<BYTE> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

std::string data_to_text(DWORD type, const std::vector<BYTE>& data)
{
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        std::string text(data.begin(), data.end());
        // The text stops at the first NUL; data without one is shown in full.
        return text.substr(0, text.find('\0'));
    }
    // A REG_DWORD of any other size falls through to the hex dump.
    if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
        DWORD value = 0;
        std::memcpy(&value, data.data(), sizeof value);
        char text[16];
        std::snprintf(text, sizeof text, "0x%x", value);
        return text;
    }
    std::string text;
    char pair[3];
    for (BYTE byte : data) {
        std::snprintf(pair, sizeof pair, "%02X", byte);
        text += pair;
    }
    return text;
}
