/*
 * Reads a tab-separated table of agent rules and names a user agent's operating system and browser
 * family by the first rule whose text occurs in it. Rules keep their file order, which decides the
 * family when several texts match.
 */
#include "stats/agent_table.h"

#include <fstream>
#include <stdexcept>

namespace logparser {

agent_table_t agent_table_t::load(const std::filesystem::path& path)
{
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error(path.string() + ": cannot be read");
    agent_table_t table;
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        // Drops a CRLF file's carriage return; blank lines and lines starting with '#' are
        // skipped.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        auto first = line.find('\t');
        auto second = first == std::string::npos ? first : line.find('\t', first + 1);
        // A line needs two tabs with nonempty text between them and a nonempty family after. An
        // empty kind passes here and fails as an unknown kind below, and tabs after the second
        // stay in the family.
        if (second == std::string::npos || second == first + 1 || second + 1 == line.size())
            throw std::runtime_error(path.string() + ": line " + std::to_string(number) + " is not kind, text, name");
        std::string kind = line.substr(0, first);
        rule entry { line.substr(first + 1, second - first - 1), line.substr(second + 1) };
        if (kind == "os")
            table.systems.push_back(std::move(entry));
        else if (kind == "browser")
            table.browsers.push_back(std::move(entry));
        else
            throw std::runtime_error(path.string() + ": line " + std::to_string(number) + " has an unknown kind");
    }
    return table;
}

std::string_view agent_table_t::match(const std::vector<rule>& rules, std::string_view agent) noexcept
{
    // Empty agents give "Unknown", and agents no rule matches give "Other".
    if (agent.empty())
        return "Unknown";
    for (auto const& entry : rules)
        if (agent.find(entry.text) != std::string_view::npos)
            return entry.family;
    return "Other";
}

std::string_view agent_table_t::operating_system(std::string_view agent) const noexcept
{
    return match(systems, agent);
}
std::string_view agent_table_t::browser(std::string_view agent) const noexcept
{
    return match(browsers, agent);
}

} // namespace logparser
