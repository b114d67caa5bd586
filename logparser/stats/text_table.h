// Counters by text key (a path, a host, a referrer, an agent) for the hot loop: open addressing
// with the key's hash kept beside it, so a lookup costs one hash of the key and, almost always,
// one comparison. Keys are copied into the arena when first seen.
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
template <class Value> class text_table_t {
public:
    struct slot {
        std::uint64_t hash { 0 };
        std::string_view key;
        Value value {};
    };

    // The counters of `key`, made (zero) when the key is new; `hash` is text_hash(key).
    Value& find_or_add(std::string_view key, std::uint64_t hash, string_arena_t& arena)
    {
        return find_or_add_slot(key, hash, arena).value;
    }
    // The same, with the kept copy of the key beside the counters (valid as long as the arena).
    slot& find_or_add_slot(std::string_view key, std::uint64_t hash, string_arena_t& arena)
    {
        std::size_t index = part_index(hash);
        part_t& part = parts[index];
        if (part.make_room())
            last_index = SIZE_MAX;
        slot& found = part.probe(key, hash);
        if (found.hash == 0) {
            found.hash = hash;
            found.key = arena.keep(key);
            ++part.used;
        }
        last_part = index;
        last_index = static_cast<std::size_t>(&found - part.slots.data());
        return found;
    }
    // The same, hashing the key only when it is not the key found last: in a log, a line's agent,
    // client address and referrer are more often than not those of the line before. The slot's
    // hash is text_hash(key).
    slot& find_or_add_slot(std::string_view key, string_arena_t& arena)
    {
        if (last_index != SIZE_MAX) {
            slot& candidate = parts[last_part].slots[last_index];
            if (candidate.key == key)
                return candidate;
        }
        return find_or_add_slot(key, text_hash(key), arena);
    }
    // The counters of `key`, or null when it has none.
    const Value* find(std::string_view key, std::uint64_t hash) const noexcept
    {
        const part_t& part = parts[part_index(hash)];
        if (part.slots.empty())
            return nullptr;
        std::size_t mask = part.slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const slot& candidate = part.slots[i];
            if (candidate.hash == hash && candidate.key == key)
                return &candidate.value;
            if (candidate.hash == 0)
                return nullptr;
        }
    }
    // Adds another table's entries through `add(target, source)`, part by part; the other table
    // is left empty. Of two parts the larger takes in the smaller, so `add` must not care which
    // of its two counters is the target. The other's keys must stay valid (their arena adopted by
    // the caller).
    template <class Add> void merge(text_table_t&& other, Add add)
    {
        last_index = SIZE_MAX;
        for (std::size_t index = 0; index < part_count; ++index) {
            part_t& into = parts[index];
            part_t& from = other.parts[index];
            if (from.used > into.used)
                std::swap(into, from);
            for (auto const& entry : from.slots) {
                if (!entry.hash)
                    continue;
                into.make_room();
                slot& found = into.probe(entry.key, entry.hash);
                if (found.hash == 0) {
                    found.hash = entry.hash;
                    found.key = entry.key;
                    ++into.used;
                }
                add(found.value, entry.value);
            }
            from = part_t {};
        }
        other.last_index = SIZE_MAX;
    }
    template <class Visit> void for_each(Visit visit) const
    {
        for (auto const& part : parts)
            for (auto const& entry : part.slots)
                if (entry.hash)
                    visit(entry.key, entry.value);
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
        last_index = SIZE_MAX;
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
    // The top bits choose the part, the low bits the slot inside it: the hash is fully mixed, so
    // the two are independent.
    static std::size_t part_index(std::uint64_t hash) noexcept
    {
        return static_cast<std::size_t>(hash >> (64 - part_bits));
    }

    // Open addressing, at most three quarters full.
    struct part_t {
        std::vector<slot, page_allocator<slot>> slots;
        std::size_t used { 0 };

        // Makes room for one more key; true when the slots moved.
        bool make_room()
        {
            if ((used + 1) * 4 <= slots.size() * 3)
                return false;
            rehash(slots.empty() ? 16 : slots.size() * 2);
            return true;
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
            decltype(slots) bigger(size);
            std::size_t mask = bigger.size() - 1;
            for (auto& entry : slots) {
                if (!entry.hash)
                    continue;
                std::size_t i = entry.hash & mask;
                while (bigger[i].hash)
                    i = (i + 1) & mask;
                bigger[i] = entry;
            }
            slots.swap(bigger);
        }
        // The slot of `key`, or the empty slot where it belongs (the caller made room).
        slot& probe(std::string_view key, std::uint64_t hash)
        {
            std::size_t mask = slots.size() - 1;
            for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
                slot& candidate = slots[i];
                if (candidate.hash == 0 || (candidate.hash == hash && candidate.key == key))
                    return candidate;
            }
        }
    };

    std::array<part_t, part_count> parts;
    // The slot found or made last (its part and place); last_index is SIZE_MAX after it moved.
    std::size_t last_part { 0 };
    std::size_t last_index { SIZE_MAX };
};

} // namespace logparser
