// A set of 64-bit hashes with open addressing: 8 bytes a slot at most three quarters full (the
// values are well-mixed hashes, so probes stay short), no allocation per insert. The visitors of
// a day are kept as such hashes.
#pragma once

#include <cstdint>
#include <vector>

#include "stats/page_allocator.h"

namespace logparser {

class hash_set64_t {
public:
    // 0 stands for an empty slot, so the value 0 is kept as 1.
    void insert(std::uint64_t value)
    {
        if (value == 0)
            value = 1;
        if ((used + 1) * 4 > slots.size() * 3)
            grow();
        if (place(slots, value))
            ++used;
    }
    std::size_t size() const noexcept { return used; }
    template <class Visit> void for_each(Visit visit) const
    {
        for (auto value : slots)
            if (value)
                visit(value);
    }
    void merge(const hash_set64_t& other)
    {
        for (auto value : other.slots)
            if (value)
                insert(value);
    }

private:
    using slot_vector = std::vector<std::uint64_t, page_allocator<std::uint64_t>>;
    static bool place(slot_vector& table, std::uint64_t value) noexcept
    {
        std::size_t mask = table.size() - 1;
        for (std::size_t i = static_cast<std::size_t>(value ^ (value >> 29)) & mask;; i = (i + 1) & mask) {
            if (table[i] == value)
                return false;
            if (table[i] == 0) {
                table[i] = value;
                return true;
            }
        }
    }
    void grow()
    {
        slot_vector bigger(slots.empty() ? 64 : slots.size() * 2, 0);
        for (auto value : slots)
            if (value)
                place(bigger, value);
        slots.swap(bigger);
    }

    slot_vector slots;
    std::size_t used { 0 };
};

} // namespace logparser
