// brimreg: reads and changes the registry store (the file named by BRIMVALE_REGISTRY, else the
// user's registry.db), for installation scripts and users.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "arguments.h"
#include "commands.h"

int main(int argc, char** argv)
{
    try {
        auto const arguments = arguments_t::parse(std::vector<std::string>(argv + 1, argv + argc));
        switch (arguments.command) {
        case command_kind::help:
            std::cout << usage_text;
            break;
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
        std::cout.flush();
        return std::cout ? 0 : 1;
    } catch (const usage_error& error) {
        std::cerr << "brimreg: " << error.what() << "\n" << usage_text;
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "brimreg: " << error.what() << "\n";
        return 1;
    }
}
