// The three commands of brimreg.
#include "commands.h"

#include <strings.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/win32_error.h"
#include "registry_path.h"
#include "value_text.h"

namespace {

struct key_close {
    void operator()(HKEY key) const noexcept { RegCloseKey(key); }
};
using key_ptr = std::unique_ptr<HKEY__, key_close>;

// Throws the failure of a registry call with what it was doing.
void check_call(LSTATUS status, const std::string& doing)
{
    if (status != ERROR_SUCCESS)
        throw std::runtime_error(doing + ": " + win32_error(status).what());
}

key_ptr open_key(const registry_path_t& path)
{
    HKEY key = nullptr;
    check_call(RegOpenKeyExA(path.root, path.sub_key.c_str(), 0, KEY_READ, &key), "cannot open " + path.full_name());
    return key_ptr(key);
}

std::string shown_name(const std::string& name)
{
    return name.empty() ? "(Default)" : name;
}

struct value_t {
    std::string name;
    DWORD type { REG_NONE };
    std::vector<BYTE> data;
};

void print_value(std::ostream& out, const value_t& value)
{
    out << "    " << shown_name(value.name) << "    " << type_name(value.type) << "    "
        << data_to_text(value.type, value.data) << "\n";
}

value_t read_value(HKEY key, const registry_path_t& path, const std::string& name)
{
    value_t value;
    value.name = name;
    std::string const doing = "cannot read value \"" + shown_name(name) + "\" of " + path.full_name();
    LSTATUS status = ERROR_MORE_DATA;
    // Another writer may grow the value between asking its size and reading it.
    while (status == ERROR_MORE_DATA) {
        DWORD size = 0;
        check_call(RegQueryValueExA(key, name.c_str(), nullptr, &value.type, nullptr, &size), doing);
        value.data.resize(size);
        status = RegQueryValueExA(key, name.c_str(), nullptr, &value.type, value.data.data(), &size);
        value.data.resize(size);
    }
    check_call(status, doing);
    return value;
}

struct key_contents {
    std::vector<value_t> values;
    std::vector<std::string> sub_keys;
};

key_contents read_contents(HKEY key, const registry_path_t& path)
{
    std::string const doing = "cannot list " + path.full_name();
    DWORD max_sub_key = 0, max_name = 0, max_data = 0;
    check_call(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, nullptr, &max_sub_key, nullptr, nullptr, &max_name,
                   &max_data, nullptr, nullptr),
        doing);
    key_contents contents;
    std::vector<char> name(std::max(max_sub_key, max_name) + 1);
    std::vector<BYTE> data(max_data);
    for (DWORD index = 0;; ++index) {
        DWORD name_size = static_cast<DWORD>(name.size());
        DWORD data_size = static_cast<DWORD>(data.size());
        DWORD type = REG_NONE;
        LSTATUS const status
            = RegEnumValueA(key, index, name.data(), &name_size, nullptr, &type, data.data(), &data_size);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        check_call(status, doing);
        contents.values.push_back(
            { std::string(name.data(), name_size), type, std::vector<BYTE>(data.begin(), data.begin() + data_size) });
    }
    for (DWORD index = 0;; ++index) {
        DWORD name_size = static_cast<DWORD>(name.size());
        LSTATUS const status = RegEnumKeyExA(key, index, name.data(), &name_size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        check_call(status, doing);
        contents.sub_keys.emplace_back(name.data(), name_size);
    }
    return contents;
}

void print_key(std::ostream& out, HKEY key, const registry_path_t& path, bool recursive)
{
    out << path.full_name() << "\n";
    auto const contents = read_contents(key, path);
    for (auto const& value : contents.values)
        print_value(out, value);
    for (auto const& name : contents.sub_keys) {
        auto const child = path.child(name);
        out << "\n";
        if (recursive)
            print_key(out, open_key(child).get(), child, true);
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
        auto value = read_value(key.get(), path, *arguments.value_name);
        // Show the name as stored, not as typed: names compare without case.
        for (auto const& listed : read_contents(key.get(), path).values)
            if (strcasecmp(listed.name.c_str(), value.name.c_str()) == 0)
                value.name = listed.name;
        out << path.full_name() << "\n";
        print_value(out, value);
        return;
    }
    print_key(out, key.get(), path, arguments.recursive);
}

void add_command(const arguments_t& arguments)
{
    auto const path = registry_path_t::parse(arguments.key);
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

    HKEY raw = nullptr;
    check_call(RegCreateKeyExA(path.root, path.sub_key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                   nullptr, &raw, nullptr),
        "cannot create " + path.full_name());
    key_ptr key(raw);
    if (!writes_value)
        return;
    auto const name = arguments.value_name.value_or("");
    check_call(RegSetValueExA(key.get(), name.c_str(), 0, type, data.data(), static_cast<DWORD>(data.size())),
        "cannot write value \"" + shown_name(name) + "\" of " + path.full_name());
}

void delete_command(const arguments_t& arguments)
{
    auto const path = registry_path_t::parse(arguments.key);
    if (arguments.value_name) {
        auto const key = open_key(path);
        check_call(RegDeleteValueA(key.get(), arguments.value_name->c_str()),
            "cannot delete value \"" + shown_name(*arguments.value_name) + "\" of " + path.full_name());
        return;
    }
    if (path.sub_key.empty())
        throw usage_error("a root key cannot be deleted");
    check_call(RegDeleteTreeA(path.root, path.sub_key.c_str()), "cannot delete " + path.full_name());
}
