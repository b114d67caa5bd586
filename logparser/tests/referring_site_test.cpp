// Referring sites: the host a referrer URL names, so that one site's pages make one row.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "referrers/referring_site.h"

using logparser::referring_host;

TEST(referring_host, takes_the_host_of_a_url)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        { "http://www.google.com/search?q=logstash", "www.google.com" },
        { "https://WWW.Example.ORG", "www.example.org" },
        { "http://semicomplete.com/presentations/logstash-monitorama-2013/", "semicomplete.com" },
        { "http://example.com:8080/page", "example.com" },
        { "http://user:secret@example.com/private", "example.com" },
        { "http://example.com./", "example.com" },
        { "http://[2001:db8::1]:8443/x", "[2001:db8::1]" },
        { "https://example.com?from=mail", "example.com" },
        { "https://example.com#top", "example.com" },
        { "android-app://com.google.android.gm", "com.google.android.gm" },
        // No absolute URL with a host: not a site.
        { "-", std::nullopt },
        { "", std::nullopt },
        { "/relative/path", std::nullopt },
        { "www.example.com/page", std::nullopt },
        { "about:blank", std::nullopt },
        { "http:///path", std::nullopt },
        { "http://user@/path", std::nullopt },
        { "://example.com", std::nullopt },
        { "1http://example.com", std::nullopt },
        { "ht tp://example.com", std::nullopt },
        { "http://[2001:db8::1/x", std::nullopt },
    };
    for (auto const& [referrer, host] : cases)
        EXPECT_EQ(referring_host(referrer), host) << referrer;
}
