/*
 * Turns a client address text into a 4- or 16-byte key only when the text is spelled exactly as
 * the matching write_address spells it, and writes keys back to that text. ipv4_key parses by
 * hand; ipv6_key lets inet_pton parse and then requires the inet_ntop round trip to give the same
 * text.
 */
#include "stats/client_address.h"

#include <arpa/inet.h>

#include <cstring>

namespace logparser {

std::optional<std::uint32_t> ipv4_key(std::string_view text) noexcept
{
    // Four numbers of 0 to 255, without leading zeros, between three dots: 7 to 15 characters.
    if (text.size() < 7 || text.size() > 15)
        return std::nullopt;
    std::uint32_t key = 0;
    std::size_t at = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (at >= text.size() || text[at] != '.')
                return std::nullopt;
            ++at;
        }
        std::size_t first = at;
        unsigned value = 0;
        // At most three digits a part, so value stays under 1000 and a fourth digit fails at the
        // dot test.
        while (at < text.size() && at - first < 3 && text[at] >= '0' && text[at] <= '9')
            value = value * 10 + static_cast<unsigned>(text[at++] - '0');
        std::size_t digits = at - first;
        if (digits == 0 || value > 255 || (digits > 1 && text[first] == '0'))
            return std::nullopt;
        key = key << 8 | value;
    }
    if (at != text.size() || key == 0)
        return std::nullopt;
    return key;
}

std::optional<ipv6_address> ipv6_key(std::string_view text) noexcept
{
    char copy[address_text_size];
    // The upper bound leaves room for the terminating zero that inet_pton needs.
    if (text.size() < 2 || text.size() >= sizeof copy || text.find(':') == std::string_view::npos)
        return std::nullopt;
    std::memcpy(copy, text.data(), text.size());
    copy[text.size()] = '\0';
    ipv6_address key;
    if (inet_pton(AF_INET6, copy, key.bytes.data()) != 1 || key == ipv6_address {})
        return std::nullopt;
    // Only the one way inet_ntop writes it: other spellings of the address stay text.
    char written[address_text_size];
    // "0:0::1" parses, but inet_ntop writes "::1", so it stays text.
    if (write_address(key, written) != text.size() || std::memcmp(written, text.data(), text.size()) != 0)
        return std::nullopt;
    return key;
}

std::size_t write_address(std::uint32_t key, char* out) noexcept
{
    char* at = out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        unsigned value = key >> shift & 0xFF;
        if (value >= 100)
            *at++ = static_cast<char>('0' + value / 100);
        if (value >= 10)
            *at++ = static_cast<char>('0' + value / 10 % 10);
        *at++ = static_cast<char>('0' + value % 10);
        if (shift > 0)
            *at++ = '.';
    }
    return static_cast<std::size_t>(at - out);
}

std::size_t write_address(const ipv6_address& key, char* out) noexcept
{
    // A length of 0 makes ipv6_key's comparison fail.
    if (!inet_ntop(AF_INET6, key.bytes.data(), out, address_text_size))
        return 0;
    return std::strlen(out);
}

} // namespace logparser
