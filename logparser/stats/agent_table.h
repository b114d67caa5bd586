// Browser and operating system families of user agent texts, from a data file in the root
// directory (user_agents.txt), so a new browser needs no new code. Each line of the file:
//
//   <os|browser> TAB <text to look for, case-sensitive> TAB <family name>
//
// "#" starts a comment line. Within each kind the first line whose text occurs in the agent
// names its family; an agent no line matches belongs to "Other", an empty agent to "Unknown".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace logparser {

class agent_table_t {
public:
    // Throws std::runtime_error "<path>: <reason>" when the file cannot be read or a line has
    // not three fields.
    static agent_table_t load(const std::filesystem::path& path);
    // A table that knows no family: every agent is "Other" (or "Unknown").
    agent_table_t() = default;

    std::string_view operating_system(std::string_view agent) const noexcept;
    std::string_view browser(std::string_view agent) const noexcept;

private:
    struct rule {
        std::string text;
        std::string family;
    };
    static std::string_view match(const std::vector<rule>& rules, std::string_view agent) noexcept;

    std::vector<rule> systems;
    std::vector<rule> browsers;
};

} // namespace logparser
