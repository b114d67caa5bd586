// Reads the program's command line one token at a time. The shell has already split it into
// arguments: an argument beginning with "-" is an option (the dashes dropped; an "=" inside it
// splits off a value token), any other argument is one plain token taken whole, blanks, dashes
// and "=" included. "/" is no option prefix, since it begins every absolute path.
#pragma once

#include <span>
#include <string>

class command_line_reader_t {
public:
    enum token_kind : int { plain = 0, option = 1, value = 2, end = 3 };

    // The arguments without the program's own path; they outlive the reader.
    explicit command_line_reader_t(std::span<char* const> arguments)
        : arguments(arguments)
    {
    }

    // Reads the next token into `token` and returns its kind; after the last token, end (and
    // `token` empty) on every further call.
    token_kind next(std::string& token);

private:
    std::span<char* const> arguments;
    std::size_t index { 0 }; // the argument the next token comes from
    std::string pending_value; // the part after "=" of the option just read
    bool has_pending_value { false };
};
