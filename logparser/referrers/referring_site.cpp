/*
 * Pulls the host out of a referrer URL: it checks the scheme before "://", cuts the authority at
 * the first '/', '?' or '#', drops user information and port, and lower-cases the result.
 */
#include "referrers/referring_site.h"

namespace logparser {

namespace {

bool is_scheme_character(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-'
        || c == '.';
}

} // namespace

std::optional<std::string> referring_host(std::string_view referrer)
{
    auto colon = referrer.find("://");
    if (colon == 0 || colon == std::string_view::npos)
        return std::nullopt;
    char first = referrer[0];
    if (!((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z')))
        return std::nullopt;
    for (char c : referrer.substr(0, colon))
        if (!is_scheme_character(c))
            return std::nullopt;
    std::string_view authority = referrer.substr(colon + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
        authority = authority.substr(at + 1);
    std::string_view host = authority;
    if (!host.empty() && host[0] == '[') {
        auto close = host.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = host.substr(0, close + 1);
    } else {
        host = host.substr(0, host.find(':'));
    }
    // A trailing dot names the same host.
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1);
    if (host.empty() || host == "[]")
        return std::nullopt;
    std::string text(host);
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

} // namespace logparser
