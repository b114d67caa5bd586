// Robots the agent database names but does not call spiders (HTTP libraries and feed fetchers
// have browser families of their own there), and robots it does not know at all (uptime and
// monitoring probes, mostly). Read from a data file beside the agent rules (robot_agents.txt), so
// a new probe needs no new code. Each line of the file, fields separated by tabs:
//
//   family <browser family as the database names it>
//   text   <text to look for in the agent, any letter case>   <the robot's name>
//
// "#" starts a comment line. The first line that fits an agent names the robot.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace logparser {

class robot_list_t {
public:
    // Throws std::runtime_error "<path>: <reason>" when the file cannot be read or a line is not
    // one of the two kinds.
    static robot_list_t load(const std::filesystem::path& path);
    // A list that knows no robot: only the database's spiders are robots.
    robot_list_t() = default;

    // The robot's name when the list calls the agent a robot. `lower` is the agent in lower case,
    // `family` the browser family the database gave it.
    std::optional<std::string_view> find(std::string_view lower, std::string_view family) const noexcept;
    // Of the file it was loaded from (content_fingerprint.h); 0 for a list that knows no robot.
    std::uint64_t fingerprint() const noexcept { return content; }

private:
    struct entry {
        bool by_family { false };
        std::string text; // a family, or a text in lower case
        std::string name;
    };
    std::vector<entry> entries;
    std::uint64_t content { 0 };
};

} // namespace logparser
