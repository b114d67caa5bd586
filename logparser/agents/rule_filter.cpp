/*
 * add files each rule under one three-byte piece of each text of its first requirement, and keeps
 * the rest of its requirements in checks. finish sorts the filed entries by bucket into one array,
 * with start offsets and a bit per non-empty bucket. mark slides over every piece of the lowered
 * agent and sets a rule's candidate bit where its filed text really occurs; find_first then runs
 * meets_all on the other requirements. The order is every add, then finish, then mark before each
 * find_first.
 */
#include "agents/rule_filter.h"

#include <algorithm>

#include "agents/common_agents.h"

namespace logparser {

// Multiplies the three bytes by an odd constant and keeps the top bucket_bits bits, one of 65536
// buckets. The piece must hold at least three bytes.
std::uint32_t rule_filter_t::bucket_of(std::string_view piece) noexcept
{
    std::uint32_t value = static_cast<unsigned char>(piece[0]) | static_cast<unsigned char>(piece[1]) << 8
        | static_cast<unsigned char>(piece[2]) << 16;
    return (value * 0x9E3779B1u) >> (32 - bucket_bits);
}

void rule_filter_t::add(std::vector<std::vector<literal_text>> requirements)
{
    auto rule = static_cast<std::uint32_t>(rule_count++);
    // Any text of the requirement may be the one an agent holds, so the rule is filed only when
    // each of them has a piece; one text shorter than three bytes makes it always tried.
    bool indexed = !requirements.empty();
    if (indexed)
        for (auto const& text : requirements[0])
            indexed &= text.text.size() >= 3;
    if (!indexed) {
        // rule_count still advances and checks still gets an entry, so checks[rule] stays aligned
        // with rule numbers.
        pending.push_back({ UINT32_MAX, { rule, {} } });
        checks.push_back(std::move(requirements));
        return;
    }
    for (auto const& text : requirements[0]) {
        // Pieces are bucketed in lower case because mark hashes the lowered agent.
        std::string folded(text.text.size(), '\0');
        std::transform(text.text.begin(), text.text.end(), folded.begin(), ascii_lower);
        // Takes the first piece that common agents lack, so the rule avoids buckets they fill; if
        // every piece is common, the piece at offset 0 is used.
        std::size_t chosen = 0;
        for (std::size_t i = 0; i + 3 <= folded.size(); ++i)
            if (!in_common_agents(std::string_view(folded).substr(i, 3))) {
                chosen = i;
                break;
            }
        pending.push_back({ bucket_of(std::string_view(folded).substr(chosen, 3)),
            { rule, text, static_cast<std::uint32_t>(chosen) } });
    }
    // Finding the filed text already proves the first requirement.
    requirements.erase(requirements.begin());
    checks.push_back(std::move(requirements));
}

void rule_filter_t::finish()
{
    // Counting sort: bucket_start[b + 1] first counts bucket b, then prefix sums turn counts into
    // starts; counts 2, 0, 1 give starts 0, 2, 2, 3.
    std::size_t words = (rule_count + 63) / 64;
    always.assign(words, 0);
    candidates.assign(words, 0);
    bucket_start.assign((std::size_t { 1 } << bucket_bits) + 1, 0);
    for (auto const& [bucket, item] : pending) {
        if (bucket == UINT32_MAX)
            always[item.rule / 64] |= std::uint64_t { 1 } << (item.rule % 64);
        else
            ++bucket_start[bucket + 1];
    }
    filled_buckets.assign(bucket_start.size() / 64 + 1, 0);
    for (std::size_t b = 1; b < bucket_start.size(); ++b) {
        // The count is tested before the prefix sum overwrites it.
        if (bucket_start[b])
            filled_buckets[(b - 1) / 64] |= std::uint64_t { 1 } << ((b - 1) % 64);
        bucket_start[b] += bucket_start[b - 1];
    }
    entries.resize(bucket_start.back());
    // Next free slot per bucket; entries of a bucket keep the order they were added in.
    std::vector<std::uint32_t> filled(bucket_start.begin(), bucket_start.end() - 1);
    for (auto& [bucket, item] : pending)
        if (bucket != UINT32_MAX)
            entries[filled[bucket]++] = std::move(item);
    pending.clear();
    pending.shrink_to_fit();
}

std::size_t rule_filter_t::unfiltered() const noexcept
{
    std::size_t count = 0;
    for (auto word : always)
        count += static_cast<std::size_t>(std::popcount(word));
    return count;
}

// Each place where a piece occurs may be where a text filed under it occurs: the text is compared
// there, so no text is searched for in the whole agent.
void rule_filter_t::mark(std::string_view agent, std::string_view lower) const
{
    // Starting from the always-tried bits also clears the previous agent's marks.
    std::copy(always.begin(), always.end(), candidates.begin());
    for (std::size_t i = 0; i + 3 <= lower.size(); ++i) {
        std::uint32_t bucket = bucket_of(lower.substr(i, 3));
        // Most pieces of an agent are filed under no text; the small bit table says so without
        // touching the larger index.
        if (!(filled_buckets[bucket / 64] & std::uint64_t { 1 } << (bucket % 64)))
            continue;
        for (std::uint32_t k = bucket_start[bucket]; k < bucket_start[bucket + 1]; ++k) {
            const entry& item = entries[k];
            std::uint64_t bit = std::uint64_t { 1 } << (item.rule % 64);
            std::uint64_t& word = candidates[item.rule / 64];
            // A piece found before item.piece_offset would put the text's start ahead of the
            // agent's start.
            if ((word & bit) || i < item.piece_offset)
                continue;
            // Case-sensitive texts are compared with the agent at the same position, since
            // lowering ASCII keeps lengths; the comparison also weeds out rules that only share a
            // bucket.
            std::string_view text = item.text.caseless ? lower : agent;
            if (text.substr(i - item.piece_offset).starts_with(item.text.text))
                word |= bit;
        }
    }
}

} // namespace logparser

namespace logparser {

bool rule_filter_t::meets_all(std::uint32_t rule, std::string_view agent, std::string_view lower) const noexcept
{
    // Each remaining requirement needs any one of its texts anywhere; with none left the rule
    // passes.
    for (auto const& requirement : checks[rule]) {
        bool met = false;
        for (auto const& text : requirement) {
            std::string_view subject = text.caseless ? lower : agent;
            if (subject.find(text.text) != std::string_view::npos) {
                met = true;
                break;
            }
        }
        if (!met)
            return false;
    }
    return true;
}

} // namespace logparser
