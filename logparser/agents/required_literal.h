// Texts a regular expression cannot match without: the agent database has well over a thousand
// patterns, tried in order, and an agent is classified in microseconds only when most of them are
// ruled out by a quick text search before the regular expression engine runs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace logparser {

struct literal_text {
    std::string text; // in lower case when caseless
    bool caseless { false };

    bool operator==(const literal_text&) const = default;
};

// What every match of `pattern` contains: a list of requirements, each a set of texts of which
// a match holds at least one, the requirement that rules out the most ordinary agents first.
// Empty when nothing can be told for certain (inline options, back references, a branch without
// a literal text, and anything else this reading does not understand): such a pattern is always
// tried. A caseless pattern, or a letter written as a class of both its cases ("[Bb]ot"), gives
// caseless texts. Patterns are read as the engine reads them in byte mode.
std::vector<std::vector<literal_text>> required_literals(std::string_view pattern, bool caseless);

} // namespace logparser
