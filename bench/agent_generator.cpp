/*
 * Builds lists of distinct, made-up HTTP user-agent strings from one seeded Mersenne Twister.
 * make_agents owns the generator and passes it by reference to make_agent. make_agent rolls 0–99
 * to choose a family (desktop and mobile browsers, old IE, crawlers, then HTTP tools and probes)
 * and fills version fields through number, chrome_version and pick. Every draw comes from that
 * single generator in a fixed order, so a given count and seed always yield the same list. Adding,
 * removing or reordering any draw changes every string produced after it.
 */
#include "agent_generator.h"

#include <random>
#include <set>

namespace {

// Platform tokens set inside the parentheses of the desktop Chrome, Firefox, Edge and Opera
// agents.
const char* const desktops[] = { "Windows NT 10.0; Win64; x64", "Windows NT 6.1; Win64; x64", "Windows NT 6.3; WOW64",
    "Macintosh; Intel Mac OS X 10_15_7", "Macintosh; Intel Mac OS X 10_14_6", "X11; Linux x86_64",
    "X11; Ubuntu; Linux x86_64", "X11; Fedora; Linux x86_64", "X11; CrOS x86_64 14541.0.0" };
// Device tokens appended after the Android version in the android part.
const char* const phones[] = { "SM-G991B", "SM-A525F", "SM-S918B", "Pixel 7", "Pixel 6a", "M2101K6G", "CPH2211",
    "moto g(30)", "RMX3363", "22101316G", "K", "Nokia G20", "LM-Q720", "ONEPLUS A6013", "VOG-L29",
    "SM-G960F Build/PPR1.180610.011", "Redmi Note 8 Pro", "SM-T510" };
// Whole crawler agents, returned as they stand.
const char* const crawlers[] = {
    "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
    "Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)",
    "Mozilla/5.0 (compatible; AhrefsBot/7.0; +http://ahrefs.com/robot/)",
    "Mozilla/5.0 (compatible; SemrushBot/7~bl; +http://www.semrush.com/bot.html)",
    "Mozilla/5.0 (compatible; MJ12bot/v1.4.8; http://mj12bot.com/)",
    "Mozilla/5.0 (compatible; DotBot/1.2; +https://opensiteexplorer.org/dotbot; help@moz.com)",
    "Mozilla/5.0 (compatible; YandexBot/3.0; +http://yandex.com/bots)",
    "Mozilla/5.0 (compatible; PetalBot;+https://webmaster.petalsearch.com/site/petalbot)",
    "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; GPTBot/1.2; +https://openai.com/gptbot)",
    "facebookexternalhit/1.1 (+http://www.facebook.com/externalhit_uatext.php)",
    "Twitterbot/1.0",
    "Mozilla/5.0 (compatible; Baiduspider/2.0; +http://www.baidu.com/search/spider.html)",
};

// Decimal text of a value in [low, high], both ends included, by taking the draw modulo the span.
// For example, low 8 and high 14 give a span of 7, so a draw of 100 gives 100 % 7 = 2 and the text
// "10". The code needs high >= low.
std::string number(std::mt19937& random, int low, int high)
{
    return std::to_string(low + static_cast<int>(random() % static_cast<unsigned>(high - low + 1)));
}

// Three fields, "major.0.build.patch"; each call consumes three draws.
std::string chrome_version(std::mt19937& random)
{
    return number(random, 80, 121) + ".0." + number(random, 3900, 6200) + "." + number(random, 0, 250);
}

// N is deduced from the array itself, so the index stays within whichever table is passed.
template <std::size_t N> const char* pick(std::mt19937& random, const char* const (&list)[N])
{
    return list[random() % N];
}

std::string make_agent(std::mt19937& random)
{
    // Roll bands: 0–33 Chrome, 34–43 Firefox, 44–49 Edge, 50–52 Opera, 53–57 desktop Safari, 58–67
    // iOS, 68–79 Android Chrome, 80–83 Samsung, 84 IE, 85–90 crawlers, 91–99 tools. The three
    // parts below are drawn on every call, even when the chosen branch ignores them.
    unsigned roll = random() % 100;
    std::string desktop = pick(random, desktops);
    std::string android = "Linux; Android " + number(random, 8, 14) + "; " + pick(random, phones);
    std::string ios = number(random, 12, 17) + "_" + number(random, 0, 7);
    if (roll < 34)
        return "Mozilla/5.0 (" + desktop + ") AppleWebKit/537.36 (KHTML, like Gecko) Chrome/" + chrome_version(random)
            + " Safari/537.36";
    if (roll < 44) {
        // One drawn version is used in both places, so they match: 115 gives "rv:115.0" and
        // "Firefox/115.0".
        std::string version = number(random, 60, 122);
        return "Mozilla/5.0 (" + desktop + "; rv:" + version + ".0) Gecko/20100101 Firefox/" + version + ".0";
    }
    // Chrome and Edg take separate chrome_version calls, so their versions usually differ.
    if (roll < 50)
        return "Mozilla/5.0 (" + desktop + ") AppleWebKit/537.36 (KHTML, like Gecko) Chrome/" + chrome_version(random)
            + " Safari/537.36 Edg/" + chrome_version(random);
    if (roll < 53)
        return "Mozilla/5.0 (" + desktop + ") AppleWebKit/537.36 (KHTML, like Gecko) Chrome/" + chrome_version(random)
            + " Safari/537.36 OPR/" + number(random, 70, 105) + ".0." + number(random, 3000, 5000) + "."
            + number(random, 0, 99);
    if (roll < 58)
        return "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/"
            + number(random, 13, 17) + "." + number(random, 0, 6) + " Safari/605.1.15";
    // A nonzero draw % 4 (3 in 4) gives an iPhone, otherwise an iPad. Because the major part is
    // 12–17, substr(0, 2) always yields it: "16_3" gives "16".
    if (roll < 68)
        return std::string("Mozilla/5.0 (") + (random() % 4 ? "iPhone; CPU iPhone OS " : "iPad; CPU OS ") + ios
            + " like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/" + ios.substr(0, 2) + "."
            + number(random, 0, 6) + " Mobile/15E148 Safari/604.1";
    if (roll < 80)
        return "Mozilla/5.0 (" + android + ") AppleWebKit/537.36 (KHTML, like Gecko) Chrome/" + chrome_version(random)
            + " Mobile Safari/537.36";
    if (roll < 84)
        return "Mozilla/5.0 (" + android + ") AppleWebKit/537.36 (KHTML, like Gecko) SamsungBrowser/"
            + number(random, 10, 23) + ".0 Chrome/" + chrome_version(random) + " Mobile Safari/537.36";
    // Only roll 84 reaches this branch, so 1 call in 100.
    if (roll < 85)
        return "Mozilla/5.0 (Windows NT " + std::string(random() % 2 ? "10.0" : "6.1")
            + "; WOW64; Trident/7.0; rv:11.0) "
              "like Gecko";
    if (roll < 91) {
        // Crawlers, some of them in the dress of a browser of the day.
        std::string crawler = pick(random, crawlers);
        // The crawler pick above is drawn either way. Half of these calls discard it for a
        // Googlebot smartphone agent with a freshly drawn Chrome version.
        if (random() % 2)
            return "Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, like Gecko) "
                   "Chrome/"
                + chrome_version(random)
                + " Mobile Safari/537.36 (compatible; Googlebot/2.1; "
                  "+http://www.google.com/bot.html)";
        return crawler;
    }
    // Rolls 91–99 land here; nine values feed nine cases, with default as case 8.
    switch (random() % 9) {
    case 0:
        return "curl/7." + number(random, 20, 88) + "." + number(random, 0, 9);
    case 1:
        return "Wget/1." + number(random, 12, 21) + "." + number(random, 0, 4) + " (linux-gnu)";
    case 2:
        return "python-requests/2." + number(random, 4, 31) + "." + number(random, 0, 9);
    case 3:
        return "Go-http-client/" + std::string(random() % 2 ? "1.1" : "2.0");
    case 4:
        return "okhttp/" + number(random, 3, 4) + "." + number(random, 0, 12) + "." + number(random, 0, 9);
    case 5:
        return "Java/1.8.0_" + number(random, 20, 400);
    case 6:
        return "Mozilla/5.0+(compatible; UptimeRobot/2.0; http://www.uptimerobot.com/)";
    case 7:
        return "Uptime-Kuma/1." + number(random, 10, 23) + "." + number(random, 0, 11);
    default:
        return "Pingdom.com_bot_version_1.4_(http://www.pingdom.com/)";
    }
}

} // namespace

// Draws until count distinct strings exist, keeping each string at its first appearance. Constant
// strings such as the crawlers, UptimeRobot and Pingdom can appear only once, so larger counts
// rely on the versioned families. count must not exceed the number of different strings make_agent
// can produce, or the loop keeps drawing.
std::vector<std::string> make_agents(std::size_t count, std::uint32_t seed)
{
    std::mt19937 random(seed);
    std::set<std::string> seen;
    std::vector<std::string> agents;
    while (agents.size() < count) {
        std::string agent = make_agent(random);
        // The set takes its copy before the move, so agent is still intact when it is inserted.
        if (seen.insert(agent).second)
            agents.push_back(std::move(agent));
    }
    return agents;
}
