// The command line of brimreg.
#include "arguments.h"

#include <string_view>

// The program name, the synopsis with one command per line, and the help text, in that order.
const program::usage_t usage {
    "brimreg",
    "usage: brimreg query KEY [-v NAME] [-s]\n"
    "       brimreg add KEY [-v NAME] [-t REG_SZ|REG_EXPAND_SZ|REG_DWORD|REG_BINARY] [-d DATA]\n"
    "       brimreg delete KEY [-v NAME]\n",
    "Reads and changes the registry store (BRIMVALE_REGISTRY, else\n"
    "$XDG_CONFIG_HOME/brimvale/registry.db).\n"
    "\n"
    "  query      print a key's values (with -v one value; with -s its subkeys too)\n"
    "  add        create a key, or set a value of it (-v NAME, -t TYPE, -d DATA)\n"
    "  delete     delete a key with everything under it, or one value (-v NAME)\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "KEY begins with HKLM, HKCU, HKCR or HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER,\n"
    "HKEY_CLASSES_ROOT, with \"\\\" between names. An empty NAME is the default value.\n"
    "DATA of a REG_DWORD is a decimal or 0x-prefixed number, of a REG_BINARY hex digits.\n"
    "Exit status: 0 success, 1 failure, 2 a wrong command line.\n",
};

namespace {

// Three spellings select help. Any other unknown name gives nullopt, which parse turns into
// "unknown command".
std::optional<command_kind> command_named(std::string_view name)
{
    if (name == "query")
        return command_kind::query;
    if (name == "add")
        return command_kind::add;
    if (name == "delete")
        return command_kind::remove;
    if (name == "help" || name == "-h" || name == "--help")
        return command_kind::help;
    return std::nullopt;
}

// Which options a command takes.
bool takes(command_kind command, std::string_view option)
{
    // -v is accepted for every command, help included, but help never reaches option parsing
    // because parse returns before the key.
    if (option == "-v")
        return true;
    if (option == "-s")
        return command == command_kind::query;
    if (option == "-t" || option == "-d")
        return command == command_kind::add;
    return false;
}

// A second use is refused even when it repeats the same value. An empty value still counts as
// given, as in -v "" for the default value.
void set_once(std::optional<std::string>& place, const std::string& option, std::string value)
{
    if (place)
        throw usage_error("option " + option + " given twice");
    place = std::move(value);
}

} // namespace

arguments_t arguments_t::parse(const std::vector<std::string>& tokens)
{
    arguments_t result;
    if (tokens.empty())
        throw usage_error("no command given");
    auto const command = command_named(tokens[0]);
    if (!command)
        throw usage_error("unknown command '" + tokens[0] + "'");
    result.command = *command;
    // Help returns before the key check, so anything after it is ignored.
    if (result.command == command_kind::help)
        return result;
    // A key may not begin with "-", so "query -v x" reports a missing key rather than taking -v as
    // the key.
    if (tokens.size() < 2 || tokens[1].starts_with("-"))
        throw usage_error("no key given");
    result.key = tokens[1];

    for (std::size_t index = 2; index < tokens.size(); ++index) {
        auto const& option = tokens[index];
        if (!option.starts_with("-"))
            throw usage_error("unexpected argument '" + option + "'");
        if (!takes(result.command, option))
            throw usage_error("unknown option " + option + " for " + tokens[0]);
        // -s takes no value, and giving it twice is accepted.
        if (option == "-s") {
            result.recursive = true;
            continue;
        }
        // The bound is checked before ++index, so an option at the end reports a missing value
        // instead of reading past the tokens.
        if (index + 1 >= tokens.size())
            throw usage_error("option " + option + " needs a value");
        // The value is taken as it stands even when it begins with "-", so "-d -5" passes "-5" as
        // data.
        auto const& value = tokens[++index];
        if (option == "-v")
            set_once(result.value_name, option, value);
        else if (option == "-t")
            set_once(result.type, option, value);
        else
            set_once(result.data, option, value);
    }
    return result;
}
