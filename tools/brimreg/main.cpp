// brimreg: reads and changes the registry store (the file named by BRIMVALE_REGISTRY, else the
// user's registry.db), for installation scripts and users.
#include <algorithm>
#include <exception>
#include <iostream>
#include <span>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"

int main(int argc, char** argv)
{
    // Only the first argument can ask for help or the version: later ones are keys and data.
    if (auto answered = program::answer_help_or_version(usage, std::span(argv + 1, std::min(argc - 1, 1))))
        return *answered;
    try {
        auto const arguments = arguments_t::parse(std::vector<std::string>(argv + 1, argv + argc));
        switch (arguments.command) {
        case command_kind::help:
            return program::show_help(usage);
        case command_kind::query:
            query_command(arguments, std::cout);
            break;
        case command_kind::add:
            add_command(arguments);
            break;
        case command_kind::remove:
            delete_command(arguments);
            break;
        }
        return program::finish_output(usage.name, program::exit_success);
    } catch (const usage_error& error) {
        return program::usage_error(usage, error.what());
    } catch (const std::exception& error) {
        return program::failure(usage.name, error.what());
    }
}
