#include "agents/required_literal.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <tuple>

#include "agents/common_agents.h"

namespace logparser {

namespace {

// Texts of which a match contains at least one.
using any_of = std::vector<literal_text>;
// What one branch of an alternation must contain: each of these.
using branch = std::vector<any_of>;

// Whether a text occurs in the common agents, whatever its case.
bool is_common_text(const literal_text& text)
{
    std::string folded(text.text);
    for (auto& c : folded)
        c = ascii_lower(c);
    return in_common_agents(std::string_view(folded));
}

// How well a choice of texts rules agents out: not met by common agents, then the longest
// shortest text, then fewer texts.
bool better(const any_of& candidate, const any_of& chosen)
{
    if (chosen.empty())
        return true;
    auto score = [](const any_of& texts) {
        bool common = false;
        std::size_t length = SIZE_MAX;
        for (auto const& text : texts) {
            common |= is_common_text(text);
            length = std::min(length, text.text.size());
        }
        return std::tuple(!common, length, -static_cast<std::ptrdiff_t>(texts.size()));
    };
    return score(candidate) > score(chosen);
}

// The requirements of a branch that say something, the one that rules out most first.
std::vector<any_of> ranked(const branch& requirements)
{
    std::vector<any_of> kept;
    for (auto const& requirement : requirements) {
        bool useful = !requirement.empty();
        for (auto const& text : requirement)
            useful &= !text.text.empty();
        if (useful)
            kept.push_back(requirement);
    }
    std::stable_sort(kept.begin(), kept.end(), better);
    return kept;
}

// What a set of alternatives requires: one of the best texts of each, or nothing when a branch
// has none.
std::optional<any_of> either(const std::vector<branch>& branches)
{
    any_of texts;
    for (auto const& alternative : branches) {
        auto requirements = ranked(alternative);
        if (requirements.empty())
            return std::nullopt;
        texts.insert(texts.end(), requirements[0].begin(), requirements[0].end());
    }
    return texts;
}

// Reads a pattern level by level and collects, per branch, the texts every match must contain.
class literal_reader_t {
public:
    literal_reader_t(std::string_view pattern, bool caseless)
        : pattern(pattern)
        , caseless(caseless)
    {
    }

    std::vector<any_of> read()
    {
        std::vector<branch> branches;
        if (!alternatives(branches) || at < pattern.size())
            return {};
        if (branches.size() == 1)
            return ranked(branches[0]);
        if (auto texts = either(branches))
            return { std::move(*texts) };
        return {};
    }

private:
    struct repeat {
        bool present { false }; // a quantifier follows the item
        int minimum { 1 };
    };

    // A literal run being read: characters known to follow one another.
    struct run_t {
        std::string text;
        bool caseless { false };

        void add(char c, bool fold)
        {
            if (fold && !caseless) {
                for (auto& earlier : text)
                    earlier = ascii_lower(earlier);
                caseless = true;
            }
            text += caseless ? ascii_lower(c) : c;
        }
        void end(branch& requirements)
        {
            if (!text.empty())
                requirements.push_back({ { std::move(text), caseless } });
            text.clear();
            caseless = false;
        }
    };

    // The quantifier at `at`, consumed with a lazy or possessive mark after it; nothing for a
    // brace that is no quantifier.
    std::optional<repeat> quantifier()
    {
        if (at >= pattern.size())
            return repeat {};
        repeat found { true, 1 };
        char c = pattern[at];
        if (c == '?' || c == '*') {
            found.minimum = 0;
            ++at;
        } else if (c == '+') {
            ++at;
        } else if (c == '{') {
            std::size_t i = at + 1;
            std::size_t digits = i;
            int value = 0;
            while (i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i])) && value < 100000)
                value = value * 10 + (pattern[i++] - '0');
            if (i == digits)
                return std::nullopt;
            if (i < pattern.size() && pattern[i] == ',')
                for (++i; i < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[i]));)
                    ++i;
            if (i >= pattern.size() || pattern[i] != '}')
                return std::nullopt;
            at = i + 1;
            found.minimum = value;
        } else {
            return repeat {};
        }
        if (at < pattern.size() && (pattern[at] == '?' || pattern[at] == '+'))
            ++at;
        return found;
    }

    // Skips a character class whose "[" is at `at`. A class of one letter in both cases
    // ("[Bb]") gives that letter, to be looked for in any case.
    bool character_class(std::optional<char>& letter)
    {
        if (at + 3 < pattern.size() && pattern[at + 3] == ']'
            && std::isalpha(static_cast<unsigned char>(pattern[at + 1])) && pattern[at + 1] != pattern[at + 2]
            && ascii_lower(pattern[at + 1]) == ascii_lower(pattern[at + 2])) {
            letter = ascii_lower(pattern[at + 1]);
            at += 4;
            return true;
        }
        std::size_t i = at + 1;
        if (i < pattern.size() && pattern[i] == '^')
            ++i;
        if (i < pattern.size() && pattern[i] == ']')
            ++i;
        while (i < pattern.size()) {
            if (pattern[i] == '\\') {
                i += 2;
            } else if (pattern.substr(i, 2) == "[:") {
                auto close = pattern.find(":]", i + 2);
                if (close == std::string_view::npos)
                    return false;
                i = close + 2;
            } else if (pattern[i] == ']') {
                at = i + 1;
                return true;
            } else {
                ++i;
            }
        }
        return false;
    }

    // The branches of one level, up to its ")" or the end. False when the pattern cannot be read
    // safely.
    bool alternatives(std::vector<branch>& branches)
    {
        branches.emplace_back();
        run_t run;
        while (at < pattern.size()) {
            char c = pattern[at];
            if (c == ')')
                break;
            if (c == '|') {
                run.end(branches.back());
                branches.emplace_back();
                ++at;
                continue;
            }
            if (c == '^' || c == '$') {
                run.end(branches.back());
                ++at;
                continue;
            }
            if (c == '(') {
                run.end(branches.back());
                if (!group(branches.back()))
                    return false;
                continue;
            }
            if (c == '*' || c == '+' || c == '?' || c == '{')
                return false; // a quantifier with nothing before it: not ours to guess
            std::optional<char> value;
            bool fold = caseless;
            if (c == '[') {
                if (!character_class(value))
                    return false;
                fold = true;
            } else if (c == '.') {
                ++at;
            } else if (c == '\\') {
                if (at + 1 >= pattern.size())
                    return false;
                char escaped = pattern[at + 1];
                at += 2;
                if (std::isalnum(static_cast<unsigned char>(escaped))) {
                    // Character types and assertions; any other letter (\x, \p, \Q, \1, \k, ...)
                    // is more than this reading knows.
                    if (std::string_view("dDwWsShHvVbBAzZGRN").find(escaped) == std::string_view::npos)
                        return false;
                } else {
                    value = escaped;
                }
            } else {
                value = c;
                ++at;
            }
            auto repeated = quantifier();
            if (!repeated)
                return false;
            if (value && repeated->minimum >= 1)
                run.add(*value, fold);
            // What follows a class, a repeated or an optional character is not known to touch
            // what came before.
            if (!value || repeated->present)
                run.end(branches.back());
        }
        run.end(branches.back());
        return true;
    }

    // A group whose "(" is at `at`: what it requires joins `requirements` when it must match.
    bool group(branch& requirements)
    {
        ++at;
        bool counts = true;
        if (at < pattern.size() && pattern[at] == '?') {
            std::string_view rest = pattern.substr(at + 1);
            if (rest.starts_with(":")) {
                at += 2;
            } else if (rest.starts_with("=") || rest.starts_with("!")) {
                at += 2;
                counts = false;
            } else if (rest.starts_with("<=") || rest.starts_with("<!")) {
                at += 3;
                counts = false;
            } else if (rest.starts_with("<") || rest.starts_with("P<")) {
                auto close = pattern.find('>', at);
                if (close == std::string_view::npos)
                    return false;
                at = close + 1;
            } else {
                return false; // inline options change how the rest reads
            }
        }
        std::vector<branch> inner;
        if (!alternatives(inner) || at >= pattern.size() || pattern[at] != ')')
            return false;
        ++at;
        auto repeated = quantifier();
        if (!repeated)
            return false;
        if (!counts || repeated->minimum < 1)
            return true;
        if (inner.size() == 1)
            requirements.insert(requirements.end(), inner[0].begin(), inner[0].end());
        else if (auto texts = either(inner))
            requirements.push_back(std::move(*texts));
        return true;
    }

    std::string_view pattern;
    bool caseless;
    std::size_t at { 0 };
};

} // namespace

std::vector<std::vector<literal_text>> required_literals(std::string_view pattern, bool caseless)
{
    return literal_reader_t(pattern, caseless).read();
}

} // namespace logparser
