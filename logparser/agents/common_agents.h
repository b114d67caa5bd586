// The agents most requests come with. A text they hold rules out few agents: the literal reader
// prefers other requirements of a pattern, and the rule filter files a text under a rarer piece
// of it.
#pragma once

#include <string_view>

namespace logparser {

// In lower case, as caseless texts and agents are compared.
inline constexpr std::string_view common_agents[] = {
    "mozilla/5.0 (windows nt 10.0; win64; x64) applewebkit/537.36 (khtml, like gecko) chrome/120.0.0.0 "
    "safari/537.36",
    "mozilla/5.0 (macintosh; intel mac os x 10_15_7) applewebkit/605.1.15 (khtml, like gecko) version/17.1 "
    "safari/605.1.15",
    "mozilla/5.0 (x11; linux x86_64; rv:121.0) gecko/20100101 firefox/121.0",
    "mozilla/5.0 (linux; android 10; k) applewebkit/537.36 (khtml, like gecko) chrome/120.0.0.0 mobile "
    "safari/537.36",
    "mozilla/5.0 (iphone; cpu iphone os 17_1 like mac os x) applewebkit/605.1.15 (khtml, like gecko) "
    "version/17.1 mobile/15e148 safari/604.1",
    "mozilla/5.0 (compatible; msie 9.0; windows nt 6.1; trident/5.0)",
};

// ASCII letters in lower case, every other byte as it is (agents are folded the same way).
constexpr char ascii_lower(char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether a text in lower case occurs in one of the common agents.
inline bool in_common_agents(std::string_view folded) noexcept
{
    for (auto agent : common_agents)
        if (agent.find(folded) != std::string_view::npos)
            return true;
    return false;
}

} // namespace logparser
