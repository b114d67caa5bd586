// The command line of brimprofile: a command, a profile file, and "--name VALUE" options that say
// what the profile holds.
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

enum class profile_command { make, change, show };

// The report's format: a tabbed HTML page, a single HTML page, or text.
enum class report_format { tabbed, html, text };

// What a command line asks to set; an option that is not given leaves its value as it is (a new
// profile takes the defaults of profile_editor_t::make).
struct profile_settings {
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::vector<std::string>> logs; // every --logs of the line, in order
    std::optional<std::string> log_format; // auto, common, combined, w3c
    std::optional<int> top_count;
    std::optional<int> range; // a time range kind
    std::optional<std::string> period; // "" removes it
    std::optional<std::string> from; // "" removes it
    std::optional<std::string> to; // "" removes it
    std::optional<std::string> history; // the history store's name; "" removes it
    std::optional<report_format> format;
    std::optional<std::string> report; // the report file
    std::optional<std::vector<std::string>> sections; // section ids, in order; empty: every one
    std::optional<std::string> template_folder;
    std::optional<std::string> work_dir;
};

struct arguments_t {
    profile_command command { profile_command::show };
    std::string file;
    profile_settings settings;
    bool replace { false }; // --force: "new" may replace an existing file

    // Throws usage_error for a missing or unknown command, a missing file, an unknown option, an
    // option without its value or given twice (but --logs, which adds a file each time), a value
    // the option cannot take (an unknown range or format, a top count that is no positive
    // number), or an option the command does not take ("show" takes none).
    static arguments_t parse(const std::vector<std::string>& tokens);
};

// The time range kinds by the names the command line gives them: "all", "hour-before",
// "day-before", "week-before", "month-before", "last-hour", "last-day", "last-week",
// "last-month". Nothing for another name.
std::optional<int> range_kind(const std::string& name);
// The name of a kind, or the kind's number for one without a name.
std::string range_name(int kind);

extern const program::usage_t usage;
