/*
 * Reads the robot list file into entries kept in file order, and find returns the name of the
 * first entry that fits an agent. Every line is folded into a running content fingerprint before
 * it is trimmed or skipped, so comments, blank lines and line endings change the fingerprint too.
 */
#include "agents/robot_list.h"

#include "agents/content_fingerprint.h"

#include <fstream>
#include <stdexcept>

namespace logparser {

namespace {

// Keeps empty fields and always yields at least one, so fields[0] exists; "text\t\tname" gives
// three fields with an empty middle one. On the last field tab is npos and substr clamps the
// length to the line's end.
std::vector<std::string> fields_of(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

} // namespace

robot_list_t robot_list_t::load(const std::filesystem::path& path)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error(path.string() + ": cannot be read");
    robot_list_t list;
    std::string line;
    int number = 0;
    list.content = fingerprint_of({});
    while (std::getline(file, line)) {
        // The line is hashed with its newline put back and before any '\r' is removed.
        list.content = fingerprint_of(line + "\n", list.content);
        ++number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        auto fields = fields_of(line);
        // Line numbers count from 1 and include comment and blank lines, as the file shows them.
        auto fault = [&](const char* what) {
            return std::runtime_error(path.string() + ": line " + std::to_string(number) + " " + what);
        };
        if (fields[0] == "family") {
            if (fields.size() != 2 || fields[1].empty())
                throw fault("is not: family, the family's name");
            // A family entry is compared whole against the family, and names the robot after that
            // family.
            list.entries.push_back({ true, fields[1], fields[1] });
        } else if (fields[0] == "text") {
            if (fields.size() != 3 || fields[1].empty() || fields[2].empty())
                throw fault("is not: text, the text to look for, the robot's name");
            std::string text = fields[1];
            // Only ASCII letters are lowered, the same folding find expects of `lower`.
            for (auto& c : text)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            list.entries.push_back({ false, text, fields[2] });
        } else {
            throw fault("has an unknown kind");
        }
    }
    return list;
}

std::optional<std::string_view> robot_list_t::find(std::string_view lower, std::string_view family) const noexcept
{
    // Families must equal the given family exactly; texts may occur anywhere in the lowered agent.
    // The returned view points into this list.
    for (auto const& item : entries)
        if (item.by_family ? family == item.text : lower.find(item.text) != std::string_view::npos)
            return std::string_view(item.name);
    return std::nullopt;
}

} // namespace logparser
