// Requests kept in blocks: the requests a run stores for one bucket, encoded together in one
// value instead of one table row each. A block holds its distinct texts once and each request as
// a few small numbers (its instant from the block's first, the offset its log wrote, flags,
// status, bytes and the places of its texts), so storing a request costs a few table lookups in
// memory and a few bytes, and reading it back costs no join.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/log_line.h"
#include "stats/aggregates.h"
#include "stats/byte_coding.h"
#include "stats/string_arena.h"
#include "stats/text_table.h"

namespace logparser {

class history_block_writer {
public:
    // Adds a request. `kept`, when given, are copies of its texts that stay where they are as long
    // as the block is being written (the day's counts keep them): a text is then found by its
    // copy's address, not hashed and compared again.
    void add(const log_line& line, bool recovered, const kept_texts* kept = nullptr);
    std::uint64_t requests() const noexcept { return count; }
    // The earliest and latest instant of its requests (UTC seconds).
    std::int64_t first() const noexcept { return earliest; }
    std::int64_t last() const noexcept { return latest; }
    // Bytes the block takes so far, about.
    std::size_t size() const noexcept { return rows.size() + text_bytes; }

    // The encoded block; the writer is empty again.
    std::string finish();

private:
    std::uint32_t text_index(std::string_view text);
    std::uint32_t text_index(std::string_view text, std::string_view copy);

    // A text's place among `texts` by the address of a kept copy of it (open addressing, a power
    // of two slots at most half full; a null copy marks an empty slot).
    struct copy_place {
        const char* copy { nullptr };
        std::uint32_t place { 0 };
    };
    std::vector<copy_place> by_copy;
    std::size_t copies { 0 };
    void grow_by_copy();

    string_arena_t arena;
    text_table_t<std::uint32_t> places; // a text's place among `texts`, plus one
    std::vector<std::string_view> texts;
    std::size_t text_bytes { 0 };
    std::string rows;
    std::uint64_t count { 0 };
    std::int64_t base { 0 }; // the first request's instant: the others are kept from it
    std::int64_t earliest { 0 };
    std::int64_t latest { 0 };
};

// Hands every request of an encoded block with an instant in [first, last] to `sink(line,
// recovered)`; the line's texts live until the sink returns. Throws damaged_bytes when the bytes
// are no block.
template <class Sink>
void read_history_block(std::string_view block, std::int64_t first, std::int64_t last, Sink&& sink);

namespace detail {
void read_history_block(std::string_view block, std::int64_t first, std::int64_t last,
    void (*sink)(void* context, const log_line& line, bool recovered), void* context);
}

template <class Sink>
void read_history_block(std::string_view block, std::int64_t first, std::int64_t last, Sink&& sink)
{
    detail::read_history_block(
        block, first, last,
        [](void* context, const log_line& line, bool recovered) {
            (*static_cast<std::remove_reference_t<Sink>*>(context))(line, recovered);
        },
        &sink);
}

} // namespace logparser
