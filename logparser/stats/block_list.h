// A list that grows by blocks, so that an element never moves once added: references to it stay
// valid as the list grows, and growing copies nothing. The first blocks are small (16, 32, ...
// elements) so that a list of a few elements costs little; from 16,384 elements on every block
// holds that many, so that no more than one block is ever partly empty.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "stats/page_allocator.h"

namespace logparser {

template <class T> class block_list_t {
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>,
        "elements are copied as bytes and never destroyed one by one");

public:
    block_list_t() noexcept = default;
    block_list_t(block_list_t&& other) noexcept
        : blocks(std::move(other.blocks))
        , count(std::exchange(other.count, 0))
    {
        other.blocks.clear();
    }
    block_list_t& operator=(block_list_t&& other) noexcept
    {
        if (this != &other) {
            release();
            blocks = std::move(other.blocks);
            other.blocks.clear();
            count = std::exchange(other.count, 0);
        }
        return *this;
    }
    ~block_list_t() { release(); }

    std::size_t size() const noexcept { return count; }
    T& operator[](std::size_t index) noexcept
    {
        auto [block, offset] = locate(index);
        return blocks[block][offset];
    }
    const T& operator[](std::size_t index) const noexcept
    {
        auto [block, offset] = locate(index);
        return blocks[block][offset];
    }
    T& push_back(const T& value)
    {
        auto [block, offset] = locate(count);
        if (block == blocks.size()) {
            blocks.reserve(blocks.size() + 1);
            blocks.push_back(page_allocator<T>().allocate(block_size(block)));
        }
        T* place = ::new (static_cast<void*>(blocks[block] + offset)) T(value);
        ++count;
        return *place;
    }
    // Every element in the order added.
    template <class Visit> void for_each(Visit visit) const
    {
        std::size_t left = count;
        for (std::size_t block = 0; left > 0; ++block) {
            std::size_t size = std::min(left, block_size(block));
            for (std::size_t i = 0; i < size; ++i)
                visit(blocks[block][i]);
            left -= size;
        }
    }

private:
    static constexpr unsigned first_bits = 4;
    static constexpr unsigned last_bits = 14;
    // Elements in the growing blocks (16 + 32 + ... + 8,192).
    static constexpr std::size_t growing = (std::size_t { 1 } << last_bits) - (std::size_t { 1 } << first_bits);

    static constexpr std::size_t block_size(std::size_t block) noexcept
    {
        return block < last_bits - first_bits ? std::size_t { 1 } << (first_bits + block)
                                              : std::size_t { 1 } << last_bits;
    }
    // The block of the element at `index` and its place in that block.
    static std::pair<std::size_t, std::size_t> locate(std::size_t index) noexcept
    {
        if (index < growing) {
            std::size_t block = static_cast<std::size_t>(std::bit_width((index >> first_bits) + 1)) - 1;
            return { block, index - (((std::size_t { 1 } << block) - 1) << first_bits) };
        }
        index -= growing;
        return { last_bits - first_bits + (index >> last_bits), index & ((std::size_t { 1 } << last_bits) - 1) };
    }
    void release() noexcept
    {
        for (std::size_t block = 0; block < blocks.size(); ++block)
            page_allocator<T>().deallocate(blocks[block], block_size(block));
        blocks.clear();
        count = 0;
    }

    std::vector<T*> blocks;
    std::size_t count { 0 };
};

} // namespace logparser
