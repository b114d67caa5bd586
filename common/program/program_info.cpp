/*
 * Carries out the command-line answers declared in program_info.h. Help and version text go to
 * standard output and end in finish_output, which turns an output that could not be written into
 * exit_failure. Usage errors and failures flush standard output first and then write to standard
 * error, so what was printed earlier comes out before the message.
 */
#include "program/program_info.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "program/version.h"

namespace program {

namespace {

// The result of fwrite is not checked here: a failed write sets the stream's error indicator,
// which finish_output looks at once all the text is out.
void write(std::FILE* stream, std::string_view text)
{
    std::fwrite(text.data(), 1, text.size(), stream);
}

} // namespace

std::string version_line(std::string_view name)
{
    return std::string(name) + " (" + std::string(product_name) + ") " + std::string(product_version);
}

int show_help(const usage_t& usage)
{
    write(stdout, usage.synopsis);
    if (!usage.details.empty()) {
        write(stdout, "\n");
        write(stdout, usage.details);
    }
    return finish_output(usage.name, exit_success);
}

int show_version(const usage_t& usage)
{
    write(stdout, version_line(usage.name) + "\n");
    return finish_output(usage.name, exit_success);
}

std::optional<int> answer_help_or_version(const usage_t& usage, std::span<char* const> arguments)
{
    // Arguments are looked at in order, and the first --help or --version found decides; a "--"
    // ends the search, so anything after it is taken as an operand.
    for (const char* argument : arguments) {
        std::string_view const token = argument;
        if (token == "--")
            break;
        if (token == "--help")
            return show_help(usage);
        if (token == "--version")
            return show_version(usage);
    }
    return std::nullopt;
}

int usage_error(const usage_t& usage, std::string_view reason)
{
    // Output still waiting on standard output comes out before the message on standard error, so
    // the two keep their order when both go to a terminal.
    std::fflush(stdout);
    write(stderr, std::string(usage.name) + ": " + std::string(reason) + "\n");
    write(stderr, usage.synopsis);
    write(stderr, "Try '" + std::string(usage.name) + " --help' for more information.\n");
    return exit_usage;
}

int failure(std::string_view name, std::string_view what)
{
    std::fflush(stdout);
    write(stderr, std::string(name) + ": " + std::string(what) + "\n");
    return exit_failure;
}

int finish_output(std::string_view name, int status)
{
    // Both tests are needed: the final flush can succeed although an earlier fwrite failed, and
    // only the stream's error indicator still records that.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return status;
    return failure(name, std::string("cannot write the output: ") + std::strerror(errno));
}

} // namespace program
