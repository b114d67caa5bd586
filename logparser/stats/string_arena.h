// Keeps copies of texts for as long as the arena lives; a copy never moves, so views of it stay
// valid. Keys of the aggregates are copied once, when first seen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace logparser {

// A text kept in an arena behind its length, named by one pointer: half the size of a view, for
// tables that hold a key per distinct text. The length is written in 7-bit groups, low first, the
// high bit of a byte telling that another follows (one byte for texts under 128 bytes).
class kept_text {
public:
    kept_text() noexcept = default;

    std::string_view view() const noexcept
    {
        const auto* p = reinterpret_cast<const unsigned char*>(at);
        std::size_t size = 0;
        for (unsigned shift = 0;; shift += 7) {
            unsigned char byte = *p++;
            size |= static_cast<std::size_t>(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                break;
        }
        return { reinterpret_cast<const char*>(p), size };
    }

private:
    friend class string_arena_t;
    explicit kept_text(const char* at) noexcept
        : at(at)
    {
    }
    // The empty text: a length of 0 and nothing behind it.
    static constexpr char empty[1] = { 0 };
    const char* at { empty };
};

class string_arena_t {
public:
    std::string_view keep(std::string_view text)
    {
        // An empty text may have no address at all (a missing referrer): nothing to copy.
        if (text.empty())
            return {};
        char* copy = room(text.size());
        std::memcpy(copy, text.data(), text.size());
        return { copy, text.size() };
    }
    // The same, the copy behind its length.
    kept_text keep_counted(std::string_view text)
    {
        if (text.empty())
            return {};
        unsigned char length[10];
        std::size_t length_size = 0;
        std::size_t size = text.size();
        for (; size >= 0x80; size >>= 7)
            length[length_size++] = static_cast<unsigned char>((size & 0x7F) | 0x80);
        length[length_size++] = static_cast<unsigned char>(size);
        char* copy = room(length_size + text.size());
        std::memcpy(copy, length, length_size);
        std::memcpy(copy + length_size, text.data(), text.size());
        return kept_text(copy);
    }
    // Takes over another arena's texts; views into them stay valid.
    void adopt(string_arena_t&& other)
    {
        for (auto& block : other.blocks)
            blocks.push_back(std::move(block));
        other.blocks.clear();
        other.left = 0;
    }

private:
    // Room for `size` bytes that never moves.
    char* room(std::size_t size)
    {
        // A long text gets a block of its own; the current block keeps filling.
        if (size > block_size / 4) {
            blocks.push_back(std::make_unique_for_overwrite<char[]>(size));
            return blocks.back().get();
        }
        if (size > left) {
            blocks.push_back(std::make_unique_for_overwrite<char[]>(block_size));
            next = blocks.back().get();
            left = block_size;
        }
        char* place = next;
        next += size;
        left -= size;
        return place;
    }

    static constexpr std::size_t block_size = 256 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks;
    char* next { nullptr };
    std::size_t left { 0 };
};

} // namespace logparser
