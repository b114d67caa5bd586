// A realistic combined-format log for the benchmark: a few thousand pages, tens of thousands of
// client addresses, a couple of thousand user agents, visits of a few requests each spread over
// several days, with the status codes, sizes and referrers of a real site, and the agents of
// agent_generator.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct generated_log {
    std::uint64_t lines { 0 };
    std::uint64_t bytes { 0 };
    std::vector<std::string> agents; // the distinct agents the log was made with
};

// The calendar days a log covers, its lines spread evenly over them.
struct log_days {
    std::int64_t first { 19426 }; // days since 1970-01-01: 10 March 2023
    int count { 7 };
    // Not 0: the lines come from this random stream, the site (its clients, agents and pages)
    // still from the seed, so that logs made a day at a time are the same site's days.
    std::uint32_t stream { 0 };
};

// Writes `lines` lines to `path`; the same arguments always give the same file.
generated_log generate_log(const std::filesystem::path& path, std::uint64_t lines, std::size_t agent_count = 2000,
    std::uint32_t seed = 20150517, log_days days = {});

// How a log is derived from a real sample log (the combined format).
enum class derived_kind {
    // The sample over and over, each copy's dates shifted after the one before and its client
    // addresses remapped, so days and visitors grow with the size as on a real site. Copies
    // follow each other whole, so the log is not in time order across a copy's seam.
    repeated,
    // The same, with every line's path and client address made unique: a million lines are a
    // million distinct URLs and a million distinct addresses.
    distinct,
};

// Writes `lines` lines derived from `sample` to `path`; the same arguments always give the
// same file. Lines of the sample that do not look like the combined format are copied as they
// are.
generated_log derive_log(
    const std::filesystem::path& sample, const std::filesystem::path& path, std::uint64_t lines, derived_kind kind);
