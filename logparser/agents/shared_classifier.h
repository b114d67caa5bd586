// One agent classifier for all the workers of a run: each distinct agent is classified once, and
// a worker asks only for the agents new to it (once per worker and agent, never per line), so the
// lock it takes is rare.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "agents/agent_classifier.h"

namespace logparser {

class shared_classifier_t {
public:
    explicit shared_classifier_t(agent_classifier_t classifier);

    // The class of the agent. The reference stays valid as long as this object.
    const agent_class& classify(std::string_view agent);
    // The class of the agent as told before by a classifier of the same fingerprint (kept with
    // counts), so that it need not be told again.
    const agent_class& remember(std::string_view agent, agent_class verdict);
    std::uint64_t fingerprint() const noexcept { return identity; }

private:
    std::mutex lock;
    agent_classifier_t classifier;
    // Nodes of an unordered map never move: the references handed out stay valid.
    std::unordered_map<std::string, agent_class> known;
    std::uint64_t identity;
};

} // namespace logparser
