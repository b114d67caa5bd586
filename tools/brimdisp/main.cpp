// brimdisp: creates an object of a class named by identifier or by name and runs statements
// against it through IDispatch, from the command line or, when none is given there, one per line
// from standard input.
//
//   brimdisp Profiles 'set p = add("Weekly")' 'p.report = "/tmp/w.xml"' 'save "/tmp/profiles.xml"'
//
// Each result is printed on its own line. The first failing statement ends the run with exit
// status 1 and its line and reason on standard error; a wrong command line gives exit status 2.
#include <iostream>
#include <span>
#include <string>

#include "class_lookup.h"
#include "common/utf.h"
#include "platform/com_error.h"
#include "program/program_info.h"
#include "session.h"

namespace {

constexpr program::usage_t usage {
    "brimdisp",
    "usage: brimdisp CLASS [STATEMENT ...]\n",
    "Creates an object of CLASS through the object runtime and runs the statements against it by\n"
    "name, through its type library: one per argument, or one per line of standard input when no\n"
    "statement is given (blank lines and lines starting with # are skipped). Each result is printed\n"
    "on a line of its own; dates print as ISO 8601 (2024-06-12T10:00:00).\n"
    "\n"
    "CLASS is a class identifier ({CD543417-83A2-4DF0-A785-D39DECC31EA6}), a ProgID registered\n"
    "in the registry store, or the name of a class in a registered type library (Profiles).\n"
    "\n"
    "Statements:\n"
    "  count                         get a property, or call a method without arguments\n"
    "  item(0).name                  call with arguments; follow objects with \".\"\n"
    "  p.report = \"/tmp/w.xml\"       assign a property\n"
    "  set p = add(\"Weekly\")         keep a result in a variable (p or $p later)\n"
    "  set t = new TimeRange         create another object, named as CLASS is\n"
    "  save \"FILE\" / load \"FILE\"     save or load the object as a file\n"
    "Values: \"text\" (\\\" and \\\\ escape), numbers, true, false, nothing, variables.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Exit status: 0 every statement ran, 1 the object could not be created or a statement\n"
    "failed (its line and the reason on standard error), 2 a wrong command line.\n",
};

// Runs one statement; a failure is reported with the statement's line (its line of standard
// input, or its place among the arguments: the first statement is line 1).
bool run(dispatch_session_t& session, int line, const std::string& statement)
{
    std::string const where = "line " + std::to_string(line) + ": " + statement + ": ";
    try {
        std::string printed = session.run(statement);
        if (!printed.empty())
            std::cout << printed << "\n";
        return true;
    } catch (const com_error& error) {
        std::string text = to_utf8(error.record().description);
        std::string source = to_utf8(error.record().source);
        char code[16];
        std::snprintf(code, sizeof code, "0x%08x", static_cast<unsigned>(error.code()));
        program::failure(usage.name,
            where + (text.empty() ? "failed" : text) + (source.empty() ? "" : " [" + source + "]") + " (" + code + ")");
    } catch (const std::exception& error) {
        program::failure(usage.name, where + error.what());
    }
    return false;
}

int run_all(dispatch_session_t& session, std::span<char* const> statements)
{
    int line = 0;
    if (!statements.empty()) {
        for (const char* statement : statements)
            if (!run(session, ++line, statement))
                return program::exit_failure;
        return program::exit_success;
    }
    std::string text;
    while (std::getline(std::cin, text)) {
        ++line;
        auto first = text.find_first_not_of(" \t");
        if (first != std::string::npos && text[first] != '#' && !run(session, line, text))
            return program::exit_failure;
    }
    return program::exit_success;
}

} // namespace

int main(int argc, char** argv)
{
    std::span<char* const> const arguments(argv + 1, argv + argc);
    if (auto answered = program::answer_help_or_version(usage, arguments))
        return *answered;
    if (arguments.empty())
        return program::usage_error(usage, "no class given");
    std::string const class_name = arguments[0];
    if (class_name.starts_with("-"))
        return program::usage_error(usage, "unknown option " + class_name);

    CoInitialize(nullptr);
    int status = program::exit_success;
    try {
        dispatch_session_t session(create_object(class_name));
        status = run_all(session, arguments.subspan(1));
    } catch (const std::exception& error) {
        status = program::failure(usage.name, error.what());
    }
    CoUninitialize();
    return program::finish_output(usage.name, status);
}
