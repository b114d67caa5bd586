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

    // Calls `visit(index)` for each rule, in order, that holds one of its texts, until one call
    // returns true. `lower` is the agent in lower case (ASCII letters only). Returns whether a
    // call returned true. Uses scratch space of its own: one thread at a time.
    template <class Visit> bool find_first(std::string_view agent, std::string_view lower, Visit visit) const
    {
        mark_candidates(agent, lower);
        for (std::size_t word = 0; word < candidates.size(); ++word)
            for (std::uint64_t bits = candidates[word]; bits; bits &= bits - 1) {
                auto rule = static_cast<std::uint32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
                if (meets_all(rule, agent, lower) && visit(rule))
                    return true;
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
    void mark_candidates(std::string_view agent, std::string_view lower) const;
    bool meets_all(std::uint32_t rule, std::string_view agent, std::string_view lower) const noexcept;

    std::size_t rule_count { 0 };
    // Per rule, the requirements checked once the index or the always-tried bits named it.
    std::vector<std::vector<std::vector<literal_text>>> checks;
    std::vector<std::pair<std::uint32_t, entry>> pending; // (bucket, entry) before finish()
    std::vector<std::uint64_t> always; // bits of the rules every agent tries
    std::vector<std::uint32_t> bucket_start; // entries of bucket b: [bucket_start[b], bucket_start[b + 1])
    std::vector<entry> entries;
    mutable std::vector<std::uint64_t> candidates;
};

} // namespace logparser
