// The site a referrer names: referrers are grouped by the host of their URL, so that the many
// pages of one search engine or forum make one row.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace logparser {

// The host of a referrer URL ("scheme://[user@]host[:port][/...]"), in lower case, without user
// information or port; IPv6 addresses keep their brackets. Nothing for a referrer that is no
// absolute URL with a host (a bare word, a relative path, "about:blank").
std::optional<std::string> referring_host(std::string_view referrer);

} // namespace logparser
