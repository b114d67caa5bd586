/*
 * Caches one verdict per distinct agent under a single mutex. Whichever of classify or remember
 * stores an agent first wins, and later calls return that stored verdict.
 */
#include "agents/shared_classifier.h"

namespace logparser {

shared_classifier_t::shared_classifier_t(agent_classifier_t classifier)
    : classifier(std::move(classifier))
    , identity(this->classifier.fingerprint())
{
}

const agent_class& shared_classifier_t::remember(std::string_view agent, agent_class verdict)
{
    std::lock_guard guard(lock);
    auto found = known.find(std::string(agent));
    if (found == known.end())
        found = known.emplace(std::string(agent), std::move(verdict)).first;
    return found->second;
}

const agent_class& shared_classifier_t::classify(std::string_view agent)
{
    std::lock_guard guard(lock);
    auto found = known.find(std::string(agent));
    if (found == known.end())
        found = known.emplace(std::string(agent), classifier.classify(agent)).first;
    return found->second;
}

} // namespace logparser
