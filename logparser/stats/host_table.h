// The counters of each client address. A log has about as many client addresses as lines have
// visitors, so they are kept compact: an IP address written as a server writes it is a 4- or
// 16-byte key beside its counters (40 or 48 bytes a slot, no text, no pointer); any other text (a
// host name, "-") is kept as text. Each table is cut into 16 parts by the key's hash, like the
// tables by text, so that growing moves a sixteenth of the keys and a merge frees each part of the
// other table as soon as it is poured.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "stats/client_address.h"
#include "stats/page_allocator.h"
#include "stats/string_arena.h"
#include "stats/text_table.h"

namespace logparser {

// A client address's requests, all of them and those of people.
struct host_stats {
    std::uint64_t hits { 0 };
    std::uint64_t bytes { 0 };
    std::uint64_t people_hits { 0 };
    std::uint64_t people_bytes { 0 };
};

// Counters by address key (a 32-bit IPv4 address or an ipv6_address); the zero key marks an
// empty slot and is never a key.
template <class Key> class address_table_t {
public:
    struct slot {
        Key key {};
        host_stats value {};
    };

    // The counters of `key`, made (zero) when the key is new.
    host_stats& find_or_add(const Key& key)
    {
        std::uint64_t hash = hash_of(key);
        part_t& part = parts[static_cast<std::size_t>(hash >> (64 - part_bits))];
        part.make_room();
        slot& found = part.probe(key, hash);
        if (found.key == Key {}) {
            found.key = key;
            ++part.used;
        }
        return found.value;
    }
    // Adds another table's entries through `add(target, source)`, part by part; the other table
    // is left empty. Of two parts the larger takes in the smaller, so `add` must not care which
    // of its two counters is the target.
    template <class Add> void merge(address_table_t&& other, Add add)
    {
        for (std::size_t index = 0; index < part_count; ++index) {
            part_t& into = parts[index];
            part_t& from = other.parts[index];
            if (from.used > into.used)
                std::swap(into, from);
            for (auto const& entry : from.slots) {
                if (entry.key == Key {})
                    continue;
                into.make_room();
                slot& found = into.probe(entry.key, hash_of(entry.key));
                if (found.key == Key {}) {
                    found.key = entry.key;
                    ++into.used;
                }
                add(found.value, entry.value);
            }
            from = part_t {};
        }
    }
    template <class Visit> void for_each(Visit visit) const
    {
        for (auto const& part : parts)
            for (auto const& entry : part.slots)
                if (!(entry.key == Key {}))
                    visit(entry.key, entry.value);
    }
    std::size_t size() const noexcept
    {
        std::size_t keys = 0;
        for (auto const& part : parts)
            keys += part.used;
        return keys;
    }

private:
    static constexpr unsigned part_bits = 4;
    static constexpr std::size_t part_count = std::size_t { 1 } << part_bits;

    // A full mix of the key's bits: the top bits choose the part, the low bits the slot.
    static std::uint64_t hash_of(const Key& key) noexcept
    {
        std::uint64_t value;
        if constexpr (sizeof(Key) == 4) {
            value = key;
        } else {
            std::uint64_t high, low;
            std::memcpy(&high, key.bytes.data(), 8);
            std::memcpy(&low, key.bytes.data() + 8, 8);
            value = high ^ std::rotl(low * 0x9E3779B97F4A7C15ULL, 31);
        }
        value ^= value >> 33;
        value *= 0xff51afd7ed558ccdULL;
        value ^= value >> 33;
        value *= 0xc4ceb9fe1a85ec53ULL;
        value ^= value >> 33;
        return value;
    }

    // Open addressing, at most three quarters full.
    struct part_t {
        std::vector<slot, page_allocator<slot>> slots;
        std::size_t used { 0 };

        void make_room()
        {
            if ((used + 1) * 4 <= slots.size() * 3)
                return;
            decltype(slots) bigger(slots.empty() ? 16 : slots.size() * 2);
            std::size_t mask = bigger.size() - 1;
            for (auto const& entry : slots) {
                if (entry.key == Key {})
                    continue;
                std::size_t i = hash_of(entry.key) & mask;
                while (!(bigger[i].key == Key {}))
                    i = (i + 1) & mask;
                bigger[i] = entry;
            }
            slots.swap(bigger);
        }
        // The slot of `key`, or the empty slot where it belongs (the caller made room).
        slot& probe(const Key& key, std::uint64_t hash)
        {
            std::size_t mask = slots.size() - 1;
            for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
                slot& candidate = slots[i];
                if (candidate.key == key || candidate.key == Key {})
                    return candidate;
            }
        }
    };

    std::array<part_t, part_count> parts;
};

// Every client address: IPv4 and IPv6 address keys, and the other texts.
class host_table_t {
public:
    host_table_t() = default;
    // Moving keeps the counters where they are; a copy would point its last client at the
    // original's.
    host_table_t(host_table_t&&) = default;
    host_table_t& operator=(host_table_t&&) = default;
    host_table_t(const host_table_t&) = delete;
    host_table_t& operator=(const host_table_t&) = delete;

    // The counters of the client address `text` (made zero when new) and text_hash(text). The
    // text is looked up and hashed only when it is not the one found last: in a log, a line's
    // client is more often than not the line before's.
    struct found_host {
        std::uint64_t hash;
        host_stats& value;
    };
    found_host find_or_add(std::string_view text, string_arena_t& arena)
    {
        if (text.size() == last_length && std::memcmp(text.data(), last_text.data(), text.size()) == 0)
            return { last_hash, *last_value };
        std::uint64_t hash = text_hash(text);
        host_stats& value = find_or_add(text, hash, arena);
        if (text.size() <= last_text.size()) {
            std::memcpy(last_text.data(), text.data(), text.size());
            last_length = text.size();
            last_hash = hash;
            last_value = &value;
        }
        return { hash, value };
    }
    // The same, with the text's hash given (text_hash(text)).
    host_stats& find_or_add(std::string_view text, std::uint64_t hash, string_arena_t& arena)
    {
        forget_last();
        if (auto v4 = ipv4_key(text))
            return ipv4.find_or_add(*v4);
        if (auto v6 = ipv6_key(text))
            return ipv6.find_or_add(*v6);
        return names.find_or_add(text, hash, arena);
    }
    // Adds another table's entries through `add(target, source)` (see address_table_t::merge);
    // the other table is left empty. Its names' texts must stay valid (their arena adopted).
    template <class Add> void merge(host_table_t&& other, Add add)
    {
        forget_last();
        other.forget_last();
        ipv4.merge(std::move(other.ipv4), add);
        ipv6.merge(std::move(other.ipv6), add);
        names.merge(std::move(other.names), add);
    }
    // Calls `visit(text, counters)` for each client address; the text of an address key is
    // written for the call and is valid only during it.
    template <class Visit> void for_each(Visit visit) const
    {
        char text[address_text_size];
        ipv4.for_each([&](std::uint32_t key, const host_stats& value) {
            visit(std::string_view(text, write_address(key, text)), value);
        });
        ipv6.for_each([&](const ipv6_address& key, const host_stats& value) {
            visit(std::string_view(text, write_address(key, text)), value);
        });
        names.for_each(visit);
    }
    std::size_t size() const noexcept { return ipv4.size() + ipv6.size() + names.size(); }

private:
    void forget_last() noexcept { last_length = SIZE_MAX; }

    address_table_t<std::uint32_t> ipv4;
    address_table_t<ipv6_address> ipv6;
    text_table_t<host_stats> names;
    // The client found last (when its text is short enough to keep here); its counters stay
    // where they are until the next lookup, the only thing that moves them.
    std::array<char, address_text_size> last_text {};
    std::size_t last_length { SIZE_MAX };
    std::uint64_t last_hash { 0 };
    host_stats* last_value { nullptr };
};

} // namespace logparser
