// brimprofile: makes, changes and shows report profile files from the command line, for servers
// without a display and for scripts; quorvik then makes the reports of those files.
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

#include "arguments.h"
#include "entry/installation.h"
#include "platform/com.h"
#include "profile_file.h"

namespace {

// An installed brimprofile registers the installation for its user, as quorvik does, so that a
// fresh account can make its first profile before it ever ran the report program.
void register_own_installation()
{
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return;
    if (auto installation = find_installation(program))
        register_installation(*installation);
}

} // namespace

int main(int argc, char** argv)
{
    if (auto answered = program::answer_help_or_version(usage, std::span(argv + 1, argc > 1 ? 1 : 0)))
        return *answered;
    try {
        const auto arguments = arguments_t::parse(std::vector<std::string>(argv + 1, argv + argc));
        if (FAILED(CoInitialize(nullptr)))
            return program::failure(usage.name, "the object runtime cannot start");
        int status = program::exit_success;
        try {
            register_own_installation();
            const std::filesystem::path file(arguments.file);
            switch (arguments.command) {
            case profile_command::make:
                make_profile_file(file, arguments.settings, arguments.replace);
                break;
            case profile_command::change:
                change_profile_file(file, arguments.settings);
                break;
            case profile_command::show:
                describe_profile_file(file, std::cout);
                break;
            }
            status = program::finish_output(usage.name, program::exit_success);
        } catch (const std::exception& error) {
            status = program::failure(usage.name, error.what());
        }
        CoUninitialize();
        return status;
    } catch (const usage_error& error) {
        return program::usage_error(usage, error.what());
    } catch (const std::exception& error) {
        return program::failure(usage.name, error.what());
    }
}
