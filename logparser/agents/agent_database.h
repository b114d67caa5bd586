// The agent database: browser and operating system families with their versions, and the
// database's own verdict on crawlers, from a regexes.yaml file of the uap-core project (Debian
// installs it in /usr/share/uap-core). Each list of rules is tried in order and the first rule
// whose pattern occurs in the agent decides, as that project prescribes.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "agents/pattern.h"
#include "agents/rule_filter.h"

namespace logparser {

// What the database says of one agent. Families are "Other" when no rule matched; versions are
// "" when unknown.
struct agent_facts {
    std::string browser;
    std::array<std::string, 3> browser_version; // major, minor, patch
    std::string system;
    std::array<std::string, 4> system_version; // major, minor, patch, patch minor
    bool spider { false }; // the device rules call it a spider (crawlers, monitors, scrapers)
};

class agent_database_t {
public:
    // The database of the file at `path`. Throws std::runtime_error "<path>: <reason>" when the
    // file cannot be read, is no such database or holds a pattern that does not compile.
    static agent_database_t load(const std::filesystem::path& path);
    // A database without rules: every family "Other", no spider.
    static agent_database_t none();

    // Not thread-safe: matching uses scratch space of the database's own.
    agent_facts classify(std::string_view agent);

    // Patterns in all three lists.
    std::size_t pattern_count() const noexcept;
    // Of the file it was loaded from (content_fingerprint.h); the same for every database without rules.
    std::uint64_t fingerprint() const noexcept { return content; }

private:
    struct rule {
        pattern_t pattern;
        // The replacements of the rule's fields, by field; "$1" to "$9" stand for groups.
        std::array<std::optional<std::string>, 5> replacements;
    };
    // Where a list lies in `rules`.
    struct span {
        std::uint32_t first { 0 };
        std::uint32_t end { 0 };
    };
    agent_database_t() = default;

    // The first rule of the span that matches, or null; `match` holds its groups.
    const rule* first_match(span list, std::string_view agent, std::string_view lower);
    bool is_spider(std::string_view agent, std::string_view lower);

    // The browser rules, the system rules and the device rules that name the device "Spider",
    // under one filter, so that an agent is looked at once for all three.
    std::vector<rule> rules;
    rule_filter_t filter;
    span browsers;
    span systems;
    span spiders;
    // All device rules, looked at only for agents a spider rule matched; and where each spider
    // rule stands among them.
    std::vector<rule> devices;
    rule_filter_t device_filter;
    std::vector<std::uint32_t> spider_positions;

    pattern_matcher_t matcher;
    pattern_match_t match;
    std::string lower;
    std::uint64_t content { 0 };
};

} // namespace logparser
