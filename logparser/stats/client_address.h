// Client addresses as compact keys. A server writes a client's IP address one way: IPv4 in dotted
// decimal without leading zeros, IPv6 as the C library's inet_ntop writes it. Such a text is kept
// as its 4 or 16 bytes and written back to exactly the same text; any other text (a host name,
// "-", an address written another way) is no address key and stays text, so that the report
// shows every client as its log wrote it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace logparser {

struct ipv6_address {
    std::array<std::uint8_t, 16> bytes {};

    friend bool operator==(const ipv6_address&, const ipv6_address&) = default;
};

// Room for the longest text of an address key (an IPv6 address with an IPv4 tail: 45 characters).
constexpr std::size_t address_text_size = 48;

// The address of `text` when it is written as a server writes an IPv4 address; nothing
// otherwise. 0.0.0.0 is no key (an empty slot of the tables is zero): it stays text.
std::optional<std::uint32_t> ipv4_key(std::string_view text) noexcept;
// The same for an IPv6 address written as inet_ntop writes it; "::" stays text.
std::optional<ipv6_address> ipv6_key(std::string_view text) noexcept;

// Writes the text the key was read from into `out` (address_text_size bytes); returns its length.
std::size_t write_address(std::uint32_t key, char* out) noexcept;
std::size_t write_address(const ipv6_address& key, char* out) noexcept;

} // namespace logparser
