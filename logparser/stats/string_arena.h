// Keeps copies of texts for as long as the arena lives; a copy never moves, so views of it stay
// valid. Keys of the aggregates are copied once, when first seen.
#pragma once

#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

namespace logparser {

class string_arena_t {
public:
    std::string_view keep(std::string_view text)
    {
        // An empty text may have no address at all (a missing referrer): nothing to copy.
        if (text.empty())
            return {};
        // A long text gets a block of its own; the current block keeps filling.
        if (text.size() > block_size / 4) {
            blocks.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
            std::memcpy(blocks.back().get(), text.data(), text.size());
            return { blocks.back().get(), text.size() };
        }
        if (text.size() > left) {
            blocks.push_back(std::make_unique_for_overwrite<char[]>(block_size));
            next = blocks.back().get();
            left = block_size;
        }
        char* copy = next;
        std::memcpy(copy, text.data(), text.size());
        next += text.size();
        left -= text.size();
        return { copy, text.size() };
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
    static constexpr std::size_t block_size = 256 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks;
    char* next { nullptr };
    std::size_t left { 0 };
};

} // namespace logparser
