// Counters by text key (a path, a host, a referrer, an agent) for the hot loop: open addressing
// with part of the key's hash kept in the slot, so a lookup costs one hash of the key and, almost
// always, one comparison. Keys are copied into the arena when first seen.
#pragma once

#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "stats/block_list.h"
#include "stats/page_allocator.h"
#include "stats/string_arena.h"

namespace logparser {

// A fast 64-bit hash of a text, eight bytes at a time, finished with a full mix so that the low
// bits serve as a table index. Never 0 (0 marks an empty slot).
inline std::uint64_t text_hash(std::string_view text) noexcept
{
    constexpr std::uint64_t multiplier = 0x9E3779B97F4A7C15ULL;
    std::uint64_t hash = 0xCBF29CE484222325ULL ^ text.size();
    const char* p = text.data();
    std::size_t left = text.size();
    while (left >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        hash = (std::rotl(hash, 23) ^ word) * multiplier;
        p += 8;
        left -= 8;
    }
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, left);
        hash = (std::rotl(hash, 23) ^ word) * multiplier;
    }
    hash ^= hash >> 32;
    hash *= 0xD6E8FEB86659FD93ULL;
    hash ^= hash >> 32;
    return hash | (hash == 0);
}

// The table is cut into parts by the top bits of the hash, each an open-addressing table of its
// own: a part that grows moves only its own slots (a sixteenth of the keys), and two tables merge
// part by part, each part of the other freed as soon as it is poured, so that a merge never holds
// both tables and their sum at once.
//
// A distinct key costs 8 bytes of slot (a slot is at most three quarters full, so 11 to 21 bytes a
// key), its entry (8 bytes naming the kept text, then the counters) and the text with its length.
// The slot holds the low 32 bits of the hash and the entry's place; entries lie in the order they
// came, in blocks that never move, so that a key's counters stay where they are while the table
// grows, and walking every key reads memory in order.
template <class Value> class text_table_t {
public:
    text_table_t() = default;
    text_table_t(text_table_t&& other) noexcept
        : parts(std::move(other.parts))
        , last(std::exchange(other.last, nullptr))
        , last_hash(other.last_hash)
    {
    }
    text_table_t& operator=(text_table_t&& other) noexcept
    {
        parts = std::move(other.parts);
        last = std::exchange(other.last, nullptr);
        last_hash = other.last_hash;
        return *this;
    }

    // A key as found or made: its hash (text_hash of the text), its kept text (valid as long as
    // the arena that keeps it, also as a view) and its counters.
    struct found_t {
        std::uint64_t hash;
        kept_text kept;
        std::string_view key;
        Value& value;
    };

    // The counters of `key`, made (zero) when the key is new; `hash` is text_hash(key).
    Value& find_or_add(std::string_view key, std::uint64_t hash, string_arena_t& arena)
    {
        return find_or_add_slot(key, hash, arena).value;
    }
    // The same, with the kept copy of the key beside the counters.
    found_t find_or_add_slot(std::string_view key, std::uint64_t hash, string_arena_t& arena)
    {
        part_t& part = parts[part_index(hash)];
        part.make_room();
        slot& found = part.probe(key, hash);
        if (found.place == 0)
            part.add(found, hash, arena.keep_counted(key));
        return remember(part.entries[found.place - 1], hash);
    }
    // The same, hashing the key only when it is not the key found last: in a log, a line's agent,
    // client address and referrer are more often than not those of the line before.
    found_t find_or_add_slot(std::string_view key, string_arena_t& arena)
    {
        if (last) {
            std::string_view text = last->key.view();
            if (text == key)
                return { last_hash, last->key, text, last->value };
        }
        return find_or_add_slot(key, text_hash(key), arena);
    }
    // The counters of a key another table of the same arena already keeps (its text is not
    // copied again).
    Value& find_or_add(kept_text key, std::uint64_t hash)
    {
        part_t& part = parts[part_index(hash)];
        part.make_room();
        slot& found = part.probe(key, hash);
        if (found.place == 0)
            part.add(found, hash, key);
        return part.entries[found.place - 1].value;
    }
    // The counters of `key`, or null when it has none.
    const Value* find(std::string_view key, std::uint64_t hash) const noexcept
    {
        const part_t& part = parts[part_index(hash)];
        if (part.slots.empty())
            return nullptr;
        auto low = static_cast<std::uint32_t>(hash);
        std::size_t mask = part.slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const slot& candidate = part.slots[i];
            if (candidate.place == 0)
                return nullptr;
            if (candidate.hash_low == low && part.entries[candidate.place - 1].key.view() == key)
                return &part.entries[candidate.place - 1].value;
        }
    }
    // Adds another table's entries through `add(target, source)`, part by part; the other table
    // is left empty. Of two parts the larger takes in the smaller, so `add` must not care which
    // of its two counters is the target. The other's keys must stay valid (their arena adopted by
    // the caller).
    template <class Add> void merge(text_table_t&& other, Add add)
    {
        last = nullptr;
        other.last = nullptr;
        for (std::size_t index = 0; index < part_count; ++index) {
            part_t& into = parts[index];
            part_t& from = other.parts[index];
            if (from.entries.size() > into.entries.size())
                std::swap(into, from);
            for (auto const& poured : from.slots) {
                if (poured.place == 0)
                    continue;
                const entry& source = from.entries[poured.place - 1];
                into.make_room();
                // The text is read only when a slot's hash matches: pouring a key the other part
                // lacks touches no text.
                slot& found = into.probe(source.key, poured.hash_low);
                if (found.place == 0)
                    into.add(found, poured.hash_low, source.key);
                add(into.entries[found.place - 1].value, source.value);
            }
            from = part_t {};
        }
    }
    template <class Visit> void for_each(Visit visit) const
    {
        for (auto const& part : parts)
            part.entries.for_each([&](const entry& each) { visit(each.key.view(), each.value); });
    }
    // Makes room for about `keys` keys in all, so that filling up to them seldom moves a slot. The
    // hash spreads the keys evenly over the parts; a part that gets more than its share still
    // grows on its own.
    void reserve(std::size_t keys)
    {
        if (keys <= size())
            return;
        std::size_t share = keys / part_count;
        share += 3 * static_cast<std::size_t>(std::sqrt(static_cast<double>(share))) + 4;
        for (auto& part : parts)
            part.reserve(share);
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
    // The top bits choose the part, the low bits the slot inside it: the hash is fully mixed, so
    // the two are independent.
    static std::size_t part_index(std::uint64_t hash) noexcept
    {
        return static_cast<std::size_t>(hash >> (64 - part_bits));
    }

    static std::string_view text_of(std::string_view key) noexcept { return key; }
    static std::string_view text_of(kept_text key) noexcept { return key.view(); }

    struct entry {
        kept_text key;
        Value value {};
    };
    // The low 32 bits of the key's hash (its place in the part, and a first comparison) and the
    // entry's place plus one; an empty slot has place 0.
    struct slot {
        std::uint32_t hash_low { 0 };
        std::uint32_t place { 0 };
    };

    // Open addressing, at most three quarters full.
    struct part_t {
        std::vector<slot, page_allocator<slot>> slots;
        block_list_t<entry> entries;

        // Makes room for one more key.
        void make_room()
        {
            if ((entries.size() + 1) * 4 > slots.size() * 3)
                rehash(slots.empty() ? 16 : slots.size() * 2);
        }
        // Makes room for `keys` keys in all.
        void reserve(std::size_t keys)
        {
            std::size_t size = slots.empty() ? 16 : slots.size();
            while (keys * 4 > size * 3)
                size *= 2;
            if (size != slots.size())
                rehash(size);
        }
        void rehash(std::size_t size)
        {
            // A slot knows 32 bits of its hash: enough for 2^32 slots in a part.
            decltype(slots) bigger(size);
            std::size_t mask = bigger.size() - 1;
            for (auto const& each : slots) {
                if (each.place == 0)
                    continue;
                std::size_t i = each.hash_low & mask;
                while (bigger[i].place)
                    i = (i + 1) & mask;
                bigger[i] = each;
            }
            slots.swap(bigger);
        }
        // The slot of `key` (a text, or a kept text), or the empty slot where it belongs (the
        // caller made room). Only the low 32 bits of `hash` are read.
        template <class Key> slot& probe(Key key, std::uint64_t hash)
        {
            auto low = static_cast<std::uint32_t>(hash);
            std::size_t mask = slots.size() - 1;
            for (std::size_t i = low & mask;; i = (i + 1) & mask) {
                slot& candidate = slots[i];
                if (candidate.place == 0
                    || (candidate.hash_low == low && entries[candidate.place - 1].key.view() == text_of(key)))
                    return candidate;
            }
        }
        // Fills the empty slot `found` with a new entry of `key`.
        void add(slot& found, std::uint64_t hash, kept_text key)
        {
            entries.push_back({ key, Value {} });
            found.hash_low = static_cast<std::uint32_t>(hash);
            found.place = static_cast<std::uint32_t>(entries.size());
        }
    };

    found_t remember(entry& found, std::uint64_t hash) noexcept
    {
        last = &found;
        last_hash = hash;
        return { hash, found.key, found.key.view(), found.value };
    }

    std::array<part_t, part_count> parts;
    // The entry found or made last (entries never move but in a merge) and its hash.
    entry* last { nullptr };
    std::uint64_t last_hash { 0 };
};

} // namespace logparser
