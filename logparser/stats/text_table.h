// Counters by text key (a path, a host, a referrer, an agent) for the hot loop: open addressing
// with the key's hash kept beside it, so a lookup costs one hash of the key and, almost always,
// one comparison. Keys are copied into the arena when first seen.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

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
        if ((used + 1) * 4 > slots.size() * 3)
            grow();
        std::size_t mask = slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            slot& candidate = slots[i];
            if (candidate.hash == hash && candidate.key == key)
                return candidate;
            if (candidate.hash == 0) {
                candidate.hash = hash;
                candidate.key = arena.keep(key);
                ++used;
                return candidate;
            }
        }
    }
    // The counters of `key`, or null when it has none.
    const Value* find(std::string_view key, std::uint64_t hash) const noexcept
    {
        if (slots.empty())
            return nullptr;
        std::size_t mask = slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const slot& candidate = slots[i];
            if (candidate.hash == hash && candidate.key == key)
                return &candidate.value;
            if (candidate.hash == 0)
                return nullptr;
        }
    }
    // Adds another table's entries through `add(target, source)`; its keys must stay valid
    // (their arena adopted by the caller).
    template <class Add> void merge(const text_table_t& other, Add add)
    {
        reserve(used + other.used);
        for (auto const& entry : other.slots)
            if (entry.hash)
                add(insert_existing(entry.key, entry.hash), entry.value);
    }
    template <class Visit> void for_each(Visit visit) const
    {
        for (auto const& entry : slots)
            if (entry.hash)
                visit(entry.key, entry.value);
    }
    std::size_t size() const noexcept { return used; }
    // Makes room for `keys` keys in all, so that filling up to them moves no slot.
    void reserve(std::size_t keys)
    {
        std::size_t size = slots.empty() ? 256 : slots.size();
        while (keys * 4 > size * 3)
            size *= 2;
        if (size != slots.size())
            rehash(size);
    }

private:
    Value& insert_existing(std::string_view key, std::uint64_t hash)
    {
        if ((used + 1) * 4 > slots.size() * 3)
            grow();
        std::size_t mask = slots.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            slot& candidate = slots[i];
            if (candidate.hash == hash && candidate.key == key)
                return candidate.value;
            if (candidate.hash == 0) {
                candidate.hash = hash;
                candidate.key = key;
                ++used;
                return candidate.value;
            }
        }
    }
    void grow() { rehash(slots.empty() ? 256 : slots.size() * 2); }
    void rehash(std::size_t size)
    {
        std::vector<slot> bigger(size);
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

    std::vector<slot> slots;
    std::size_t used { 0 };
};

} // namespace logparser
