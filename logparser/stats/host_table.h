// The counters of each client address. A log has about as many client addresses as visitors, so
// they are kept compact: an IP address written as a server writes it is a 4- or 16-byte key (no
// text, no pointer); any other text (a host name, "-") is kept as text. Each table is cut into 16
// parts by the key's hash, like the tables by text, so that growing moves a sixteenth of the keys
// and a merge frees each part of the other table as soon as it is poured.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "stats/block_list.h"
#include "stats/client_address.h"
#include "stats/hash_mix.h"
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

// Counters by address key (a 32-bit IPv4 address or an ipv6_address). A slot is 8 bytes: the
// IPv4 address itself (an IPv6 address: the low 32 bits of its hash) and the place of its entry;
// entries (the counters, and an IPv6 address's key) lie in blocks that never move, so that a
// table that grows moves only its slots, and an address costs its counters and 11 to 21 bytes of
// slot.
template <class Key> class address_table_t {
    static constexpr bool key_in_slot = sizeof(Key) == 4;

public:
    // The counters of `key`, made (zero) when the key is new.
    host_stats& find_or_add(const Key& key)
    {
        std::uint64_t hash = hash_of(key);
        part_t& part = parts[static_cast<std::size_t>(hash >> (64 - part_bits))];
        part.make_room();
        slot& found = part.probe(key, hash);
        if (found.place == 0)
            part.add(found, key, hash);
        return value_of(part.entries[found.place - 1]);
    }
    // Adds another table's entries through `add(target, source)`, part by part; the other table
    // is left empty. Of two parts the larger takes in the smaller, so `add` must not care which
    // of its two counters is the target.
    template <class Add> void merge(address_table_t&& other, Add add)
    {
        for (std::size_t index = 0; index < part_count; ++index) {
            part_t& into = parts[index];
            part_t& from = other.parts[index];
            if (from.entries.size() > into.entries.size())
                std::swap(into, from);
            for (auto const& poured : from.slots) {
                if (poured.place == 0)
                    continue;
                const entry& source = from.entries[poured.place - 1];
                Key key = key_of(poured, source);
                std::uint64_t hash = hash_of(key);
                into.make_room();
                slot& found = into.probe(key, hash);
                if (found.place == 0)
                    into.add(found, key, hash);
                add(value_of(into.entries[found.place - 1]), value_of(source));
            }
            from = part_t {};
        }
    }
    template <class Visit> void for_each(Visit visit) const
    {
        for (auto const& part : parts)
            for (auto const& each : part.slots)
                if (each.place != 0) {
                    const entry& found = part.entries[each.place - 1];
                    visit(key_of(each, found), value_of(found));
                }
    }
    std::size_t size() const noexcept
    {
        std::size_t keys = 0;
        for (auto const& part : parts)
            keys += part.entries.size();
        return keys;
    }

private:
    static constexpr unsigned part_bits = 4;
    static constexpr std::size_t part_count = std::size_t { 1 } << part_bits;

    // A full mix of the key's bits: the top bits choose the part, the low bits the slot.
    static std::uint64_t hash_of(const Key& key) noexcept
    {
        std::uint64_t value;
        if constexpr (key_in_slot) {
            value = key;
        } else {
            std::uint64_t high, low;
            std::memcpy(&high, key.bytes.data(), 8);
            std::memcpy(&low, key.bytes.data() + 8, 8);
            value = high ^ std::rotl(low * 0x9E3779B97F4A7C15ULL, 31);
        }
        return mix_bits(value);
    }

    // The IPv4 address or the low 32 bits of the IPv6 address's hash, and the entry's place plus
    // one; an empty slot has place 0.
    struct slot {
        std::uint32_t tag { 0 };
        std::uint32_t place { 0 };
    };
    struct keyed_stats {
        Key key;
        host_stats value;
    };
    using entry = std::conditional_t<key_in_slot, host_stats, keyed_stats>;

    static std::uint32_t tag_of(const Key& key, std::uint64_t hash) noexcept
    {
        if constexpr (key_in_slot)
            return key;
        else
            return static_cast<std::uint32_t>(hash);
    }
    static Key key_of(const slot& each, const entry& found) noexcept
    {
        if constexpr (key_in_slot)
            return each.tag;
        else
            return found.key;
    }
    static host_stats& value_of(entry& found) noexcept
    {
        if constexpr (key_in_slot)
            return found;
        else
            return found.value;
    }
    static const host_stats& value_of(const entry& found) noexcept
    {
        if constexpr (key_in_slot)
            return found;
        else
            return found.value;
    }
    // Where a slot's search begins: the low bits of its key's hash.
    static std::uint64_t start_of(const slot& each) noexcept
    {
        if constexpr (key_in_slot)
            return hash_of(each.tag);
        else
            return each.tag;
    }

    // Open addressing, at most three quarters full.
    struct part_t {
        std::vector<slot, page_allocator<slot>> slots;
        block_list_t<entry> entries;

        void make_room()
        {
            if ((entries.size() + 1) * 4 <= slots.size() * 3)
                return;
            decltype(slots) bigger(slots.empty() ? 16 : slots.size() * 2);
            std::size_t mask = bigger.size() - 1;
            for (auto const& each : slots) {
                if (each.place == 0)
                    continue;
                std::size_t i = start_of(each) & mask;
                while (bigger[i].place != 0)
                    i = (i + 1) & mask;
                bigger[i] = each;
            }
            slots.swap(bigger);
        }
        // The slot of `key`, or the empty slot where it belongs (the caller made room).
        slot& probe(const Key& key, std::uint64_t hash)
        {
            std::uint32_t tag = tag_of(key, hash);
            std::size_t mask = slots.size() - 1;
            for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
                slot& candidate = slots[i];
                if (candidate.place == 0)
                    return candidate;
                if (candidate.tag == tag && (key_in_slot || key_of(candidate, entries[candidate.place - 1]) == key))
                    return candidate;
            }
        }
        // Fills the empty slot `found` with a new entry of `key`.
        void add(slot& found, const Key& key, std::uint64_t hash)
        {
            if constexpr (key_in_slot)
                entries.push_back(host_stats {});
            else
                entries.push_back({ key, host_stats {} });
            found.tag = tag_of(key, hash);
            found.place = static_cast<std::uint32_t>(entries.size());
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
        if (text.size() == last_length && text == std::string_view(last_text.data(), last_length))
            return { last_hash, *last_value };
        std::uint64_t hash = text_hash(text);
        host_stats& value = find_or_add(text, hash, arena);
        if (text.size() <= last_text.size()) {
            text.copy(last_text.data(), text.size()); // an empty text may have no data at all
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
    // The client found last (when its text is short enough to keep here); its counters never move
    // but in a merge.
    std::array<char, address_text_size> last_text {};
    std::size_t last_length { SIZE_MAX };
    std::uint64_t last_hash { 0 };
    host_stats* last_value { nullptr };
};

} // namespace logparser
