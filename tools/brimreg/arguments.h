// The command line of brimreg: a command, a key, and options given as "-x VALUE" token pairs
// ("/" begins paths here, so it cannot begin an option).
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "program/program_info.h"

// A command line that does not say what to do; the message says why.
class usage_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class command_kind { query, add, remove, help };

struct arguments_t {
    command_kind command { command_kind::help };
    std::string key;
    std::optional<std::string> value_name; // -v; an empty name is the default value
    std::optional<std::string> type; // -t
    std::optional<std::string> data; // -d
    bool recursive { false }; // -s

    // Throws usage_error for an unknown command or option, a missing key or option value, an
    // option the command does not take, or an option given twice.
    static arguments_t parse(const std::vector<std::string>& tokens);
};

// The usage: one command per line, and what the arguments mean.
extern const program::usage_t usage;
