#include "agents/agent_database.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <yaml.h>

#include "agents/content_fingerprint.h"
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

// The first document of a YAML text, loaded by libyaml into nodes that refer to each other by
// index. libyaml reads the file's 200 KB in a few milliseconds, where a tree of C++ nodes took
// most of the database's load time.
class yaml_document {
public:
    // Throws std::runtime_error with libyaml's reason and the line it stopped at.
    explicit yaml_document(std::string_view text)
    {
        yaml_parser_t parser;
        if (!yaml_parser_initialize(&parser))
            throw std::bad_alloc();
        yaml_parser_set_input_string(&parser, reinterpret_cast<const unsigned char*>(text.data()), text.size());
        const bool loaded = yaml_parser_load(&parser, &document) != 0;
        std::string reason;
        if (!loaded)
            reason = std::string(parser.problem ? parser.problem : "unreadable") + " at line "
                + std::to_string(parser.problem_mark.line + 1);
        yaml_parser_delete(&parser);
        if (!loaded)
            throw std::runtime_error(reason);
    }
    ~yaml_document() { yaml_document_delete(&document); }
    yaml_document(const yaml_document&) = delete;
    yaml_document& operator=(const yaml_document&) = delete;

    // Null for an empty document.
    yaml_node_t* root() { return yaml_document_get_root_node(&document); }

    // The value of `key` in a mapping: of the first pair whose key is that text. Null when the
    // node is no mapping or has no such key.
    yaml_node_t* value(const yaml_node_t* mapping, std::string_view key)
    {
        if (!mapping || mapping->type != YAML_MAPPING_NODE)
            return nullptr;
        for (auto* pair = mapping->data.mapping.pairs.start; pair < mapping->data.mapping.pairs.top; ++pair)
            if (auto* name = node(pair->key); is_text(name) && text(name) == key)
                return node(pair->value);
        return nullptr;
    }

    // The items of a sequence, in order.
    std::vector<yaml_node_t*> items(const yaml_node_t* sequence)
    {
        std::vector<yaml_node_t*> found;
        for (auto* item = sequence->data.sequence.items.start; item < sequence->data.sequence.items.top; ++item)
            found.push_back(node(*item));
        return found;
    }

    // A scalar that is not null ("~", "null" or nothing, written plain, as YAML reads them).
    static bool is_text(const yaml_node_t* node)
    {
        if (!node || node->type != YAML_SCALAR_NODE)
            return false;
        if (node->tag && std::string_view(reinterpret_cast<const char*>(node->tag)) == YAML_NULL_TAG)
            return false;
        if (node->data.scalar.style != YAML_PLAIN_SCALAR_STYLE)
            return true;
        const std::string_view value = text(node);
        return !(value.empty() || value == "~" || value == "null" || value == "Null" || value == "NULL");
    }
    static std::string_view text(const yaml_node_t* node)
    {
        return { reinterpret_cast<const char*>(node->data.scalar.value), node->data.scalar.length };
    }

private:
    yaml_node_t* node(int index) { return yaml_document_get_node(&document, index); }

    yaml_document_t document;
};

} // namespace

agent_database_t agent_database_t::load(const std::filesystem::path& path)
{
    std::string bytes;
    {
        std::ifstream file(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), {});
        if (!file || !std::filesystem::is_regular_file(path))
            throw std::runtime_error(path.string() + ": cannot be read");
    }
    agent_database_t database;
    database.content = fingerprint_of(bytes);
    auto document = [&] {
        try {
            return std::make_unique<yaml_document>(bytes);
        } catch (const std::runtime_error& failure) {
            throw std::runtime_error(path.string() + ": not a YAML file (" + failure.what() + ")");
        }
    }();
    std::vector<rule> spider_rules;
    std::vector<std::vector<std::vector<literal_text>>> spider_texts;
    auto read_list = [&](const char* name, const std::array<const char*, 5>& fields, std::vector<rule>& into,
                         rule_filter_t& filter) {
        const yaml_node_t* entries = document->value(document->root(), name);
        if (!entries || entries->type != YAML_SEQUENCE_NODE)
            throw std::runtime_error(path.string() + ": no list \"" + name + "\" of agent rules");
        std::size_t number = 0;
        for (const yaml_node_t* entry : document->items(entries)) {
            ++number;
            auto where = [&] { return path.string() + ": " + name + " rule " + std::to_string(number); };
            try {
                const yaml_node_t* regex = document->value(entry, "regex");
                if (!yaml_document::is_text(regex))
                    throw std::runtime_error(where() + " has no pattern");
                std::string text(yaml_document::text(regex));
                const yaml_node_t* flag = document->value(entry, "regex_flag");
                if (flag && flag->type != YAML_SCALAR_NODE)
                    throw std::runtime_error(where() + ": its regex_flag is no text");
                bool caseless = yaml_document::is_text(flag) && yaml_document::text(flag) == "i";
                auto mode = caseless ? letter_case::insensitive : letter_case::sensitive;
                rule item { pattern_t::compile(text, mode), {} };
                for (std::size_t f = 0; f < fields.size(); ++f)
                    if (const yaml_node_t* value = fields[f] ? document->value(entry, fields[f]) : nullptr;
                        yaml_document::is_text(value))
                        item.replacements[f] = std::string(yaml_document::text(value));
                auto texts = required_literals(text, caseless);
                if (&into == &database.devices && item.replacements[0] == "Spider") {
                    spider_rules.push_back({ pattern_t::compile(text, mode), item.replacements });
                    spider_texts.push_back(texts);
                    database.spider_positions.push_back(static_cast<std::uint32_t>(into.size()));
                }
                filter.add(std::move(texts));
                into.push_back(std::move(item));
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
