// Who an agent is: a person's browser and operating system, or a robot and its name. The agent
// database decides families and spiders; the robot list adds the robots the database does not
// call spiders. The parser classifies each distinct agent once.
#pragma once

#include <string>
#include <string_view>

#include "agents/agent_database.h"
#include "agents/robot_list.h"

namespace logparser {

struct agent_class {
    std::string browser; // family; "Unknown" for an empty agent
    std::string system; // family; "Unknown" for an empty agent
    bool robot { false };
    std::string robot_name; // when robot: the list's name, else the database's family
};

class agent_classifier_t {
public:
    agent_classifier_t(agent_database_t database, robot_list_t robots);

    // Not thread-safe: the database matches with scratch space of its own.
    agent_class classify(std::string_view agent);
    // Equal for two classifiers made from the same files (and this code's way of telling): they
    // give every agent the same verdict.
    std::uint64_t fingerprint() const noexcept;

private:
    agent_database_t database;
    robot_list_t robots;
    std::string lower;
};

} // namespace logparser
