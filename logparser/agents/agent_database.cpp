#include "agents/agent_database.h"

#include <fstream>
#include <iterator>

#include "agents/content_fingerprint.h"

#include <algorithm>
#include <stdexcept>

#include <yaml-cpp/yaml.h>

#include "agents/required_literal.h"

namespace logparser {

namespace {

// The replacement fields of each list, in the order of the groups they replace by default.
constexpr std::array<const char*, 5> browser_fields
    = { "family_replacement", "v1_replacement", "v2_replacement", "v3_replacement", nullptr };
constexpr std::array<const char*, 5> system_fields
    = { "os_replacement", "os_v1_replacement", "os_v2_replacement", "os_v3_replacement", "os_v4_replacement" };
constexpr std::array<const char*, 5> device_fields = { "device_replacement", nullptr, nullptr, nullptr, nullptr };

std::string trimmed(std::string_view text)
{
    auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// A field of a matched rule: its replacement with "$1" to "$9" filled in, else the group that
// stands for it by default; "" when that is empty or did not take part.
std::string field(const std::optional<std::string>& replacement, const pattern_match_t& match, int default_group)
{
    if (!replacement)
        return trimmed(match.group(default_group));
    std::string text;
    for (std::size_t i = 0; i < replacement->size(); ++i) {
        char c = (*replacement)[i];
        if (c == '$' && i + 1 < replacement->size() && (*replacement)[i + 1] >= '1' && (*replacement)[i + 1] <= '9') {
            text += match.group((*replacement)[++i] - '0');
            continue;
        }
        text += c;
    }
    return trimmed(text);
}

void lower_case(std::string_view text, std::string& into)
{
    into.assign(text);
    for (auto& c : into)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

} // namespace

agent_database_t agent_database_t::load(const std::filesystem::path& path)
{
    YAML::Node document;
    try {
        document = YAML::LoadFile(path.string());
    } catch (const YAML::BadFile&) {
        throw std::runtime_error(path.string() + ": cannot be read");
    } catch (const YAML::Exception& failure) {
        throw std::runtime_error(path.string() + ": not a YAML file (" + failure.msg + " at line "
            + std::to_string(failure.mark.line + 1) + ")");
    }
    agent_database_t database;
    {
        std::ifstream file(path, std::ios::binary);
        database.content = fingerprint_of(std::string(std::istreambuf_iterator<char>(file), {}));
    }
    std::vector<rule> spider_rules;
    std::vector<std::vector<std::vector<literal_text>>> spider_texts;
    auto read_list = [&](const char* name, const std::array<const char*, 5>& fields, std::vector<rule>& into,
                         rule_filter_t& filter) {
        YAML::Node entries = document.IsMap() ? document[name] : YAML::Node();
        if (!entries.IsSequence())
            throw std::runtime_error(path.string() + ": no list \"" + name + "\" of agent rules");
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const YAML::Node entry = entries[i];
            auto where = [&] { return path.string() + ": " + name + " rule " + std::to_string(i + 1); };
            try {
                if (!entry.IsMap() || !entry["regex"] || !entry["regex"].IsScalar())
                    throw std::runtime_error(where() + " has no pattern");
                std::string text = entry["regex"].as<std::string>();
                bool caseless = entry["regex_flag"] && entry["regex_flag"].as<std::string>() == "i";
                auto mode = caseless ? letter_case::insensitive : letter_case::sensitive;
                rule item { pattern_t::compile(text, mode), {} };
                for (std::size_t f = 0; f < fields.size(); ++f)
                    if (fields[f] && entry[fields[f]] && entry[fields[f]].IsScalar())
                        item.replacements[f] = entry[fields[f]].as<std::string>();
                auto texts = required_literals(text, caseless);
                if (&into == &database.devices && item.replacements[0] == "Spider") {
                    spider_rules.push_back({ pattern_t::compile(text, mode), item.replacements });
                    spider_texts.push_back(texts);
                    database.spider_positions.push_back(static_cast<std::uint32_t>(into.size()));
                }
                filter.add(std::move(texts));
                into.push_back(std::move(item));
            } catch (const YAML::Exception& failure) {
                throw std::runtime_error(where() + ": " + failure.msg);
            } catch (const std::runtime_error& failure) {
                if (std::string_view(failure.what()).starts_with(path.string()))
                    throw;
                throw std::runtime_error(where() + ": " + failure.what());
            }
        }
    };
    auto size = [&] { return static_cast<std::uint32_t>(database.rules.size()); };
    read_list("user_agent_parsers", browser_fields, database.rules, database.filter);
    database.browsers = { 0, size() };
    read_list("os_parsers", system_fields, database.rules, database.filter);
    database.systems = { database.browsers.end, size() };
    read_list("device_parsers", device_fields, database.devices, database.device_filter);
    for (std::size_t i = 0; i < spider_rules.size(); ++i) {
        database.filter.add(std::move(spider_texts[i]));
        database.rules.push_back(std::move(spider_rules[i]));
    }
    database.spiders = { database.systems.end, size() };
    database.filter.finish();
    database.device_filter.finish();
    return database;
}

agent_database_t agent_database_t::none()
{
    agent_database_t database;
    database.filter.finish();
    database.device_filter.finish();
    return database;
}

std::size_t agent_database_t::pattern_count() const noexcept
{
    return browsers.end - browsers.first + systems.end - systems.first + devices.size();
}

const agent_database_t::rule* agent_database_t::first_match(span list, std::string_view agent, std::string_view folded)
{
    const rule* found = nullptr;
    filter.find_first(list.first, list.end, agent, folded, [&](std::uint32_t index) {
        if (!matcher.search(rules[index].pattern, agent, match))
            return false;
        found = &rules[index];
        return true;
    });
    return found;
}

// The device rules are many and mostly name phones; only whether the first matching one is a
// spider matters here. So the few spider rules are tried first, and only when one matches are
// the rules before it tried, in order, to see whether one of them comes first.
bool agent_database_t::is_spider(std::string_view agent, std::string_view folded)
{
    const rule* spider = first_match(spiders, agent, folded);
    if (!spider)
        return false;
    std::uint32_t position = spider_positions[static_cast<std::size_t>(spider - &rules[spiders.first])];
    device_filter.mark(agent, folded);
    bool earlier = false;
    device_filter.find_first(0, position, agent, folded, [&](std::uint32_t index) {
        earlier = matcher.search(devices[index].pattern, agent, match);
        return earlier;
    });
    return !earlier;
}

agent_facts agent_database_t::classify(std::string_view agent)
{
    agent_facts facts;
    lower_case(agent, lower);
    filter.mark(agent, lower);
    if (const rule* found = first_match(browsers, agent, lower)) {
        facts.browser = field(found->replacements[0], match, 1);
        for (int i = 0; i < 3; ++i)
            facts.browser_version[i] = field(found->replacements[i + 1], match, i + 2);
    }
    if (const rule* found = first_match(systems, agent, lower)) {
        facts.system = field(found->replacements[0], match, 1);
        for (int i = 0; i < 4; ++i)
            facts.system_version[i] = field(found->replacements[i + 1], match, i + 2);
    }
    if (facts.browser.empty())
        facts.browser = "Other";
    if (facts.system.empty())
        facts.system = "Other";
    facts.spider = is_spider(agent, lower);
    return facts;
}

} // namespace logparser
