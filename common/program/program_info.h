// What every program of the product answers on its command line, as Unix tools do: --help prints
// the usage on standard output and exits 0, --version prints the program's name and the product's
// version, a command line that cannot be used gives its reason on standard error with exit code 2,
// and a failure its description on standard error with exit code 1.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace program {

inline constexpr int exit_success = 0;
inline constexpr int exit_failure = 1;
inline constexpr int exit_usage = 2;

struct usage_t {
    std::string_view name; // the program's name, as users type it
    std::string_view synopsis; // "usage: NAME ..." lines, each ending in a line break
    std::string_view details; // what the arguments and options mean, for --help
};

// "NAME (Brimvale Analyzer) VERSION".
std::string version_line(std::string_view name);

// The synopsis and the details on standard output; gives exit_success (exit_failure when they
// could not be written).
int show_help(const usage_t& usage);

// The version line on standard output; gives exit_success (exit_failure when it could not be
// written).
int show_version(const usage_t& usage);

// When the arguments (without the program's name) hold --help or --version before any "--",
// prints the answer on standard output and gives the exit code; otherwise gives nothing.
std::optional<int> answer_help_or_version(const usage_t& usage, std::span<char* const> arguments);

// "NAME: REASON" and the synopsis on standard error; gives exit_usage.
int usage_error(const usage_t& usage, std::string_view reason);

// "NAME: WHAT" on standard error; gives exit_failure.
int failure(std::string_view name, std::string_view what);

// Flushes standard output: a result that could not be written (a full disk, a closed pipe) is a
// failure, reported on standard error. Gives `status`, or exit_failure when the write failed.
int finish_output(std::string_view name, int status);

} // namespace program
