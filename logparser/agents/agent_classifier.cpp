#include "agents/agent_classifier.h"

#include "agents/content_fingerprint.h"

namespace logparser {

agent_classifier_t::agent_classifier_t(agent_database_t database, robot_list_t robots)
    : database(std::move(database))
    , robots(std::move(robots))
{
}

std::uint64_t agent_classifier_t::fingerprint() const noexcept
{
    // Raised whenever the way an agent is told from the two files changes.
    constexpr std::uint64_t way_of_telling = 1;
    std::uint64_t hash = fingerprint_of("agent classifier");
    for (std::uint64_t part : { way_of_telling, database.fingerprint(), robots.fingerprint() })
        hash = fingerprint_of(std::string_view(reinterpret_cast<const char*>(&part), sizeof part), hash);
    return hash;
}

agent_class agent_classifier_t::classify(std::string_view agent)
{
    agent_class result;
    // Nothing tells who sent a request without an agent: it is counted with the people.
    if (agent.empty()) {
        result.browser = result.system = "Unknown";
        return result;
    }
    agent_facts facts = database.classify(agent);
    lower.assign(agent);
    for (auto& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    result.browser = std::move(facts.browser);
    result.system = std::move(facts.system);
    if (auto name = robots.find(lower, result.browser)) {
        result.robot = true;
        result.robot_name = *name;
    } else if (facts.spider) {
        result.robot = true;
        result.robot_name = result.browser;
    }
    return result;
}

} // namespace logparser
