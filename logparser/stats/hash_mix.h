// Mixes every bit of a 64-bit value into every other, so that any range of the result's bits is
// as good a hash as the whole. Stored visitor hashes depend on it: it must never change.
#pragma once

#include <cstdint>

namespace logparser {

constexpr std::uint64_t mix_bits(std::uint64_t value) noexcept
{
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ULL;
    value ^= value >> 33;
    return value;
}

} // namespace logparser
