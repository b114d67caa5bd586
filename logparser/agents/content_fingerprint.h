// A fingerprint of the files that decide who an agent is (the agent database, the robot list):
// kept with counts that depend on their verdicts, so that counts made with the same files can
// take the verdicts they kept instead of telling every agent again. FNV-1a over the bytes: stable
// across runs, builds and machines.
#pragma once

#include <cstdint>
#include <string_view>

namespace logparser {

constexpr std::uint64_t fingerprint_of(std::string_view bytes, std::uint64_t seed = 0xCBF29CE484222325ULL) noexcept
{
    std::uint64_t hash = seed;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001B3ULL;
    }
    return hash;
}

} // namespace logparser
