// Which rules of an ordered list may match an agent, told from the texts each rule needs
// (required_literals): an index from three-letter pieces of those texts to the rules, so that an
// agent is looked at once and only the rules whose texts it holds are tried with the engine.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "agents/required_literal.h"

namespace logparser {

class rule_filter_t {
public:
    // Adds the next rule with what its matches hold (required_literals). The first requirement
    // files it in the index when its texts are long enough, else every agent tries the rule; the
    // others are checked before the rule is tried.
    void add(std::vector<std::vector<literal_text>> requirements);
    // Builds the index; call once after the last add.
    void finish();

    // Looks at an agent once: afterwards find_first offers the rules whose texts it holds.
    // `lower` is the agent in lower case (ASCII letters only). Uses scratch space of its own:
    // one thread at a time.
    void mark(std::string_view agent, std::string_view lower) const;

    // Calls `visit(index)` for each rule of [first, end), in order, that the agent last marked
    // holds the texts of, until one call returns true. Returns whether a call returned true.
    template <class Visit>
    bool find_first(
        std::uint32_t first, std::uint32_t end, std::string_view agent, std::string_view lower, Visit visit) const
    {
        for (std::uint32_t word = first / 64; word * 64 < end; ++word) {
            std::uint64_t bits = candidates[word];
            if (word == first / 64)
                bits &= ~std::uint64_t { 0 } << (first % 64);
            if ((word + 1) * 64 > end)
                bits &= ~std::uint64_t { 0 } >> (64 - end % 64);
            for (; bits; bits &= bits - 1) {
                auto rule = static_cast<std::uint32_t>(word * 64 + static_cast<std::uint32_t>(std::countr_zero(bits)));
                if (meets_all(rule, agent, lower) && visit(rule))
                    return true;
            }
        }
        return false;
    }

    std::size_t size() const noexcept { return rule_count; }
    // Rules with no text to look for, which every agent tries.
    std::size_t unfiltered() const noexcept;

private:
    struct entry {
        std::uint32_t rule { 0 };
        literal_text text;
        std::uint32_t piece_offset { 0 }; // where in the text the piece it is filed under begins
    };
    static constexpr int bucket_bits = 16;

    static std::uint32_t bucket_of(std::string_view piece) noexcept;
    bool meets_all(std::uint32_t rule, std::string_view agent, std::string_view lower) const noexcept;

    std::size_t rule_count { 0 };
    // Per rule, the requirements checked once the index or the always-tried bits named it.
    std::vector<std::vector<std::vector<literal_text>>> checks;
    std::vector<std::pair<std::uint32_t, entry>> pending; // (bucket, entry) before finish()
    std::vector<std::uint64_t> always; // bits of the rules every agent tries
    std::vector<std::uint64_t> filled_buckets; // one bit per bucket that holds an entry
    std::vector<std::uint32_t> bucket_start; // entries of bucket b: [bucket_start[b], bucket_start[b + 1])
    std::vector<entry> entries;
    mutable std::vector<std::uint64_t> candidates;
};

} // namespace logparser
