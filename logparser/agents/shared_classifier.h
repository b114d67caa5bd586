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

private:
    std::mutex lock;
    agent_classifier_t classifier;
    // Nodes of an unordered map never move: the references handed out stay valid.
    std::unordered_map<std::string, agent_class> known;
};

} // namespace logparser
