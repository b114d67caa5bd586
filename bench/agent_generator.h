// User agents as real logs show them: browsers of several versions on desktops and phones
// (most of them), crawlers, and HTTP libraries and uptime probes, in the proportions of a
// public site. Used for the benchmark's logs and for timing the agent classification.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// `count` distinct agents, the most common first; the same arguments always give the same list.
std::vector<std::string> make_agents(std::size_t count, std::uint32_t seed = 20150517);
