/*
 * Packs parsed request lines into a compact block and reads them back. history_block_writer::add
 * appends each row as variable-length numbers, turning its five texts into indexes of a shared
 * text table through text_index. finish writes the layout version, the table, the base instant,
 * the row count and the rows, then resets the writer. read_history_block decodes a block in that
 * same order, hands each row whose instant lies in [first, last] to the sink, and throws
 * damaged_bytes on anything out of shape.
 */
#include "history/history_block.h"

#include "stats/byte_coding.h"

namespace logparser {

namespace {

// Raised whenever the layout below changes; a block of another layout is refused as damaged.
constexpr unsigned char layout_version = 1;

// The two flag bits sit below the packed offset, so flags must stay below 4.
constexpr unsigned flag_recovered = 1;
constexpr unsigned flag_leap_second = 2;

// The first slot to try for a copy's address: a multiplicative mix, since copies lie next to each
// other in their arena and their low bits alone would crowd.
std::size_t copy_slot(const char* copy, std::size_t mask) noexcept
{
    auto address = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(copy));
    // The product's bits from 32 upward are masked to the table size, which is a power of two.
    return static_cast<std::size_t>((address * 0x9E3779B97F4A7C15ULL) >> 32) & mask;
}

} // namespace

// Keyed by content, so equal texts share one index. The map's value is the index plus one, so 0
// marks a text just added; text_bytes counts each text plus one byte to size the output in finish.
std::uint32_t history_block_writer::text_index(std::string_view text)
{
    auto place = places.find_or_add_slot(text, text_hash(text), arena);
    if (place.value == 0) {
        texts.push_back(place.key);
        text_bytes += text.size() + 1;
        place.value = static_cast<std::uint32_t>(texts.size());
    }
    return place.value - 1;
}

std::uint32_t history_block_writer::text_index(std::string_view text, std::string_view copy)
{
    // Without a kept copy the text is deduplicated by content instead.
    if (copy.data() == nullptr)
        return text_index(text);
    // Keyed by the copy's address, not its contents: the same copy always gives the same index,
    // and two copies with equal text get separate entries. The table is kept at most half full so
    // probing always reaches an empty slot.
    if ((copies + 1) * 2 > by_copy.size())
        grow_by_copy();
    std::size_t mask = by_copy.size() - 1;
    for (std::size_t i = copy_slot(copy.data(), mask);; i = (i + 1) & mask) {
        copy_place& slot = by_copy[i];
        if (slot.copy == copy.data())
            return slot.place;
        if (slot.copy == nullptr) {
            slot.copy = copy.data();
            slot.place = static_cast<std::uint32_t>(texts.size());
            ++copies;
            texts.push_back(copy);
            text_bytes += copy.size() + 1;
            return slot.place;
        }
    }
}

void history_block_writer::grow_by_copy()
{
    // Sizes are powers of two, starting at 1024 and doubling, so size minus one is a valid mask;
    // every slot is placed again because its position depends on the mask.
    std::vector<copy_place> bigger(by_copy.empty() ? 1024 : by_copy.size() * 2);
    std::size_t mask = bigger.size() - 1;
    for (auto const& slot : by_copy) {
        if (!slot.copy)
            continue;
        std::size_t i = copy_slot(slot.copy, mask);
        while (bigger[i].copy)
            i = (i + 1) & mask;
        bigger[i] = slot;
    }
    by_copy.swap(bigger);
}

void history_block_writer::add(const log_line& line, bool recovered, const kept_texts* kept)
{
    std::int64_t instant = line.time.instant();
    // The first row's instant becomes the base, and each row stores only its distance from it.
    if (count == 0)
        base = earliest = latest = instant;
    earliest = std::min(earliest, instant);
    latest = std::max(latest, instant);
    ++count;
    byte_writer out;
    // The row buffer is swapped in and back out, so the writer appends to it without copying.
    out.out.swap(rows);
    out.signed_number(instant - base);
    unsigned flags = (recovered ? flag_recovered : 0) | (line.time.leap_second ? flag_leap_second : 0);
    // The offset is zigzag-coded, then shifted left to make room for the flags: -300 minutes
    // becomes 599, and 599 << 2 = 2396, with the flag bits in the low two.
    out.number((static_cast<std::uint64_t>(static_cast<std::int64_t>(line.time.offset_minutes) << 1)
                   ^ static_cast<std::uint64_t>(static_cast<std::int64_t>(line.time.offset_minutes) >> 63))
            << 2
        | flags);
    out.number(static_cast<std::uint64_t>(line.status));
    out.number(line.bytes);
    // With kept copies, path, referrer, agent and site are indexed by their kept copy's address;
    // the host is always indexed by content.
    if (kept) {
        out.number(text_index(line.host));
        out.number(text_index(line.path, kept->path));
        out.number(text_index(line.referrer, kept->referrer));
        out.number(text_index(line.agent, kept->agent));
        out.number(text_index(line.site, kept->site));
    } else {
        for (std::string_view text : { line.host, line.path, line.referrer, line.agent, line.site })
            out.number(text_index(text));
    }
    out.out.swap(rows);
}

std::string history_block_writer::finish()
{
    byte_writer out;
    // The reserve covers the rows, every text with one byte besides, and a little for the header
    // numbers.
    out.out.reserve(rows.size() + text_bytes + 32);
    out.byte(layout_version);
    out.number(texts.size());
    for (auto text : texts)
        out.text(text);
    out.signed_number(base);
    out.number(count);
    out.out += rows;
    *this = history_block_writer();
    return std::move(out.out);
}

void detail::read_history_block(std::string_view block, std::int64_t first, std::int64_t last,
    void (*sink)(void* context, const log_line& line, bool recovered), void* context)
{
    byte_reader in(block);
    if (in.byte() != layout_version)
        throw damaged_bytes("a block of requests is of an unknown layout");
    std::vector<std::string_view> texts(in.entries());
    for (auto& text : texts)
        text = in.text();
    // Each text index is checked against the table, so a damaged block throws instead of reading
    // past it.
    auto text = [&] {
        std::uint64_t index = in.number();
        if (index >= texts.size())
            throw damaged_bytes("a kept request names an unknown text");
        return texts[static_cast<std::size_t>(index)];
    };
    std::int64_t base = in.signed_number();
    log_line line;
    for (std::size_t rows = in.entries(); rows > 0; --rows) {
        std::int64_t instant = base + in.signed_number();
        std::uint64_t packed = in.number();
        unsigned flags = static_cast<unsigned>(packed & 3);
        std::uint64_t offset = packed >> 2;
        // Undoes the zigzag: 599 >> 1 = 299, and the low bit 1 flips it to -300.
        line.time.offset_minutes = static_cast<std::int32_t>(
            static_cast<std::int64_t>(offset >> 1) ^ -static_cast<std::int64_t>(offset & 1));
        // Local time is rebuilt from the UTC instant plus the offset.
        line.time.local_seconds = instant + std::int64_t { line.time.offset_minutes } * 60;
        line.time.leap_second = (flags & flag_leap_second) != 0;
        line.status = static_cast<int>(in.number());
        line.bytes = in.number();
        line.host = text();
        line.path = text();
        line.referrer = text();
        line.agent = text();
        line.site = text();
        // Rows outside the range are still decoded, since a row's length is known only by reading
        // it. The line is reused and its texts view the block, so the sink must copy anything it
        // keeps.
        if (instant >= first && instant <= last)
            sink(context, line, (flags & flag_recovered) != 0);
    }
    // Every byte of the block must have been consumed.
    if (!in.at_end())
        throw damaged_bytes("a block of requests is followed by unknown bytes");
}

} // namespace logparser
