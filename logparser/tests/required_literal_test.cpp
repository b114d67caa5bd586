// What the pattern reading says every match contains. A wrong text here makes the filter spare a
// pattern that matches, and an agent gets another rule's family; "nothing" only costs time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agents/required_literal.h"

using namespace logparser;

namespace {

// A requirement written as "a|b" (one of them), caseless texts marked with a leading "~".
std::string describe(const std::vector<literal_text>& requirement)
{
    std::string text;
    for (auto const& literal : requirement) {
        if (!text.empty())
            text += "|";
        text += (literal.caseless ? "~" : "") + literal.text;
    }
    return text;
}

struct literal_case {
    const char* pattern;
    bool caseless;
    std::vector<std::string> requirements; // best first; empty: always tried
};

} // namespace

TEST(required_literals, reads_what_every_match_contains)
{
    const literal_case cases[] = {
        // Runs of literal characters, the best first: longest, then rarest in ordinary agents.
        { "(Pingdom\\.com_bot_version_)(\\d+)\\.(\\d+)", false, { "Pingdom.com_bot_version_", "." } },
        { "Mozilla.{1,200}Android.{1,200}(GSA)/(\\d+)", false, { "GSA", "Mozilla", "Android", "/" } },
        { "AppleWebKit/(\\d+) Tizen", false, { " Tizen", "AppleWebKit/" } },
        // Optional and repeated characters end a run; a character needed once stays in it.
        { "colou?r", false, { "colo", "r" } },
        { "ab+cd", false, { "ab", "cd" } },
        { "xy{2,}z", false, { "xy", "z" } },
        { "ab{0,3}cd", false, { "cd", "a" } },
        // Groups: required ones join, optional ones and lookarounds do not.
        { "(?:Mobile )?Safari", false, { "Safari" } },
        { "Foo(?=Bar)", false, { "Foo" } },
        { "(?<!Not)Chrome", false, { "Chrome" } },
        { "(?P<name>Opera) Mini", false, { "Opera", " Mini" } },
        // Alternatives need one text of each branch.
        { "(Iceweasel|Firefox)/(\\d+)", false, { "Iceweasel|Firefox", "/" } },
        { "^(Luminary)[Stage]+/(\\d+) CFNetwork|Podcast", false, { " CFNetwork|Podcast" } },
        { "(Zune|)Player", false, { "Player" } },
        { "alpha|b", false, { "alpha|b" } },
        { "alpha|", false, {} },
        // Letter case: caseless patterns and classes of one letter in both cases.
        { "(Feed)Reader", true, { "~reader", "~feed" } },
        { "[Bb]ot[Ss]", false, { "~bots" } },
        { "([Ss][Pp][Ii][Dd][Ee][Rr]|[Ss]crape)", false, { "~spider|~scrape" } },
        // Classes, character types and anchors carry no text.
        { "^[A-Z]{2}\\d+\\b", false, {} },
        { "[\\]x](Edge)", false, { "Edge" } },
        { "[[:alpha:]]Lynx", false, { "Lynx" } },
        { "\\(Windows NT", false, { "(Windows NT" } },
        // What this reading does not know gives nothing: the pattern is always tried.
        { "(?i)android", false, {} },
        { "(a)\\1", false, {} },
        { "\\x41BC", false, {} },
        { "a{,3}bcd", false, {} },
        { "*abc", false, {} },
        { "(abc", false, {} },
    };
    for (auto const& c : cases) {
        auto requirements = required_literals(c.pattern, c.caseless);
        std::vector<std::string> described;
        for (auto const& requirement : requirements)
            described.push_back(describe(requirement));
        EXPECT_EQ(described, c.requirements) << c.pattern;
    }
}
