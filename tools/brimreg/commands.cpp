// The three commands of brimreg.
#include "commands.h"

#include <strings.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/win32_error.h"
#include "platform/registry_failure.h"
#include "platform/registry_key.h"
#include "registry_path.h"
#include "value_text.h"

namespace {

// Runs one registry step; its failure is thrown again with what the step was doing.
template <class Step>
auto doing(const std::string& what, Step&& step)
{
    // The step's result is returned unchanged. Only win32_error is caught and thrown again as
    // runtime_error with "what: message", and other exceptions pass through as they are.
    try {
        return step();
    } catch (const win32_error& error) {
        // A failure of the store as a whole (a missing folder, a damaged file) says which.
        std::string store = registry_store_failure(error.code());
        // The store line is added only when registry_store_failure finds a failure of the whole
        // store for that code.
        throw std::runtime_error(what + ": " + error.what() + (store.empty() ? "" : "\n" + store));
    }
}

registry_key_t open_key(const registry_path_t& path)
{
    return doing("cannot open " + path.full_name(), [&] { return registry_key_t::open(path.root, path.sub_key); });
}

std::string shown_name(const std::string& name)
{
    // An empty name is the default value, shown as "(Default)".
    return name.empty() ? "(Default)" : name;
}

void print_value(std::ostream& out, const registry_value_t& value)
{
    // Each value is one indented line: name, type and data, separated by four spaces.
    out << "    " << shown_name(value.name) << "    " << type_name(value.type) << "    "
        << data_to_text(value.type, value.data) << "\n";
}

struct key_contents {
    std::vector<registry_value_t> values;
    std::vector<std::string> sub_keys;
};

key_contents read_contents(const registry_key_t& key, const registry_path_t& path)
{
    // Values and subkey names are read in one step, so a failure in either one reports "cannot
    // list" with the key.
    return doing("cannot list " + path.full_name(), [&] { return key_contents { key.values(), key.sub_key_names() }; });
}

void print_key(std::ostream& out, const registry_key_t& key, const registry_path_t& path, bool recursive)
{
    out << path.full_name() << "\n";
    auto const contents = read_contents(key, path);
    for (auto const& value : contents.values)
        print_value(out, value);
    // Each subkey follows a blank line. With recursive, its whole listing is printed; otherwise
    // only its full name. A child that fails to open stops the listing after output has already
    // been written.
    for (auto const& name : contents.sub_keys) {
        auto const child = path.child(name);
        out << "\n";
        if (recursive)
            print_key(out, open_key(child), child, true);
        else
            out << child.full_name() << "\n";
    }
}

} // namespace

void query_command(const arguments_t& arguments, std::ostream& out)
{
    auto const path = registry_path_t::parse(arguments.key);
    auto const key = open_key(path);
    if (arguments.value_name) {
        // The value is read by the name as typed.
        auto value = doing("cannot read value \"" + shown_name(*arguments.value_name) + "\" of " + path.full_name(),
            [&] { return key.read_value(*arguments.value_name); });
        // Show the name as stored, not as typed: names compare without case.
        for (auto const& listed : read_contents(key, path).values)
            if (strcasecmp(listed.name.c_str(), value.name.c_str()) == 0)
                value.name = listed.name;
        out << path.full_name() << "\n";
        print_value(out, value);
        return;
    }
    print_key(out, key, path, arguments.recursive);
}

void add_command(const arguments_t& arguments)
{
    auto const path = registry_path_t::parse(arguments.key);
    // Any of -v, -t or -d means a value is written, and a bare add only creates the key.
    bool const writes_value = arguments.value_name || arguments.type || arguments.data;
    DWORD type = REG_SZ;
    if (arguments.type) {
        auto const named = type_named(*arguments.type);
        if (!named)
            throw usage_error("unknown value type '" + *arguments.type + "'");
        type = *named;
    }
    // The data is checked before anything is written.
    auto const data
        = data_from_text(type, arguments.data ? *arguments.data : (type == REG_DWORD ? std::string("0") : ""));

    auto key = doing("cannot create " + path.full_name(), [&] { return registry_key_t::create(path.root, path.sub_key); });
    if (!writes_value)
        return;
    // Without -v the default value is written, so "add KEY -d x" sets the key's default value.
    auto const name = arguments.value_name.value_or("");
    doing("cannot write value \"" + shown_name(name) + "\" of " + path.full_name(),
        [&] { key.write_value(name, type, data); });
}

void delete_command(const arguments_t& arguments)
{
    auto const path = registry_path_t::parse(arguments.key);
    // With -v only that value is deleted, and the key must already exist.
    if (arguments.value_name) {
        auto key = open_key(path);
        doing("cannot delete value \"" + shown_name(*arguments.value_name) + "\" of " + path.full_name(),
            [&] { key.delete_value(*arguments.value_name); });
        return;
    }
    // A path with no sub key names a root, which is refused as a wrong command line.
    if (path.sub_key.empty())
        throw usage_error("a root key cannot be deleted");
    doing("cannot delete " + path.full_name(), [&] {
        // A false result is turned into ERROR_FILE_NOT_FOUND so that doing() reports it with the
        // key's name.
        if (!delete_registry_tree(path.root, path.sub_key))
            throw win32_error(ERROR_FILE_NOT_FOUND);
    });
}
