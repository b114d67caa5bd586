// The agent classifier against the installed agent database (uap-core) and the shipped robot
// list: real agents with the verdicts they must get, the database's own test cases, the filter
// that spares most patterns, and the failures a user may meet (a missing or broken database).
#include <gtest/gtest.h>

#include <yaml-cpp/yaml.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "agents/agent_classifier.h"
#include "agents/required_literal.h"
#include "agents/rule_filter.h"
#include "support/scratch_folder.h"

using namespace logparser;
namespace fs = std::filesystem;

namespace {

// Built once, on the first call, and shared by every test that calls it, so the database is loaded
// and its patterns compiled only once per run. If a load throws, the static is left unmade and the
// next call tries again. AGENT_DATABASE and ROOT_DIR give the database file and the folder that
// holds robot_agents.txt.
agent_classifier_t& shipped_classifier()
{
    static agent_classifier_t classifier(
        agent_database_t::load(AGENT_DATABASE), robot_list_t::load(fs::path(ROOT_DIR) / "robot_agents.txt"));
    return classifier;
}

// A test case may leave out a key or give it a null value (`~` or nothing after the colon). Both
// read as "", which is what the classifier reports for a version part it has no text for. For
// example, a case with no "patch" key expects browser_version[2] to be "".
std::string text_or_empty(const YAML::Node& node)
{
    return node && !node.IsNull() ? node.as<std::string>() : std::string();
}

// Only ASCII A to Z are lowered. Every other byte, including each byte of a multibyte UTF-8
// character, is left as it is, and the current locale plays no part. The filter is handed both
// this copy and the agent as it came.
std::string lower_case(std::string text)
{
    for (auto& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Binary mode keeps "\r\n" as written, so the robot list test really feeds a CR line ending to the
// loader on every platform. The stream is a temporary, closed at the end of the statement, so the
// text is on disk before the next line reads it. Write errors are not checked.
void write_file(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// One agent with the verdict it must get. Each field is compared with the same-named field of
// agent_class.
struct agent_case {
    const char* agent;
    // The browser and system families do not depend on the robot verdict: a robot may have a real
    // family, as with "Chrome"/"Windows" for the agent that ends in "Site24x7", or have "Other".
    const char* browser;
    const char* system;
    bool robot;
    const char* robot_name; // "" for people
};

// Agents of the sample Apache log (most common first), of a real nginx log's kind of traffic
// (uptime robots and HTTP libraries), and well-known crawlers, monitors, libraries, browsers and
// phones.
constexpr agent_case real_agents[] = {
    { "Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/32.0.1700.107 "
      "Safari/537.36",
        "Chrome", "Windows", false, "" },
    { "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_9_1) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/33.0.1750.91 "
      "Safari/537.36",
        "Chrome", "Mac OS X", false, "" },
    { "UniversalFeedParser/4.2-pre-314-svn +http://feedparser.org/", "Other", "Other", true, "UniversalFeedParser" },
    { "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:27.0) Gecko/20100101 Firefox/27.0", "Firefox", "Windows", false, "" },
    // Google's smartphone crawler names an iPhone: a robot all the same.
    { "Mozilla/5.0 (iPhone; CPU iPhone OS 6_0 like Mac OS X) AppleWebKit/536.26 (KHTML, like Gecko) Version/6.0 "
      "Mobile/10A5376e Safari/8536.25 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
        "Googlebot", "iOS", true, "Googlebot" },
    { "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)", "Googlebot", "Other", true,
        "Googlebot" },
    { "Mozilla/5.0 (X11; Ubuntu; Linux x86_64; rv:27.0) Gecko/20100101 Firefox/27.0", "Firefox", "Ubuntu", false, "" },
    { "Tiny Tiny RSS/1.11 (http://tt-rss.org/)", "Tiny Tiny RSS", "Other", true, "Tiny Tiny RSS" },
    { "Mozilla/5.0 (compatible; archive.org_bot +http://www.archive.org/details/archive.org_bot)", "archive.org_bot",
        "Other", true, "archive.org_bot" },
    { "Mozilla/5.0 (compatible; Ezooms/1.0; help@moz.com)", "Other", "Other", true, "Ezooms" },
    { "FeedBurner/1.0 (http://www.FeedBurner.com)", "Other", "Other", true, "FeedBurner" },
    { "Mozilla/5.0 (compatible; Yahoo! Slurp; http://help.yahoo.com/help/us/ysearch/slurp)", "Yahoo! Slurp", "Other",
        true, "Yahoo! Slurp" },
    { "msnbot/2.0b (+http://search.msn.com/msnbot.htm)", "msnbot", "Other", true, "msnbot" },
    { "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Ubuntu Chromium/32.0.1700.102 "
      "Chrome/32.0.1700.102 Safari/537.36",
        "Chromium", "Ubuntu", false, "" },
    { "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0; chromeframe/19.0.1084.52)",
        "Chrome Frame", "Windows", false, "" },
    { "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)", "IE", "Windows", false, "" },
    { "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1)", "IE", "Windows", false, "" },
    { "Chef Client/10.18.2 (ruby-1.9.3-p327; ohai-6.16.0; x86_64-linux; +http://opscode.com)", "Other", "Linux", true,
        "Chef Client" },
    { "Feedbin - 1 subscribers", "Feedbin", "Other", true, "Feedbin" },
    { "Mozilla/5.0 (iPad; CPU OS 7_0_4 like Mac OS X) AppleWebKit/537.51.1 (KHTML, like Gecko) Version/7.0 "
      "Mobile/11B554a Safari/9537.53",
        "Mobile Safari", "iOS", false, "" },
    { "Mozilla/5.0 (compatible; MJ12bot/v1.4.4; http://www.majestic12.co.uk/bot.php?+)", "MJ12bot", "Other", true,
        "MJ12bot" },
    // Uptime robots and monitors.
    { "Mozilla/5.0+(compatible; UptimeRobot/2.0; http://www.uptimerobot.com/)", "UptimeRobot", "Other", true,
        "UptimeRobot" },
    { "Uptime-Kuma/1.23.11", "Other", "Other", true, "Uptime Kuma" },
    { "updown.io daemon 2.8", "Other", "Other", true, "updown.io" },
    { "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
      "Safari/537.36 Site24x7",
        "Chrome", "Windows", true, "Site24x7" },
    { "Pingdom.com_bot_version_1.4_(http://www.pingdom.com/)", "PingdomBot", "Other", true, "PingdomBot" },
    { "Mozilla/5.0 (compatible; StatusCake)", "Other", "Other", true, "Other" },
    { "kube-probe/1.27", "Other", "Other", true, "Kubernetes probe" },
    { "check_http/v2.3.3 (monitoring-plugins 2.3.3)", "Other", "Other", true, "Monitoring Plugins" },
    // HTTP libraries and command-line clients.
    { "curl/7.88.1", "curl", "Other", true, "curl" },
    { "Wget/1.21.3 (linux-gnu)", "Wget", "Linux", true, "Wget" },
    { "python-requests/2.31.0", "Python Requests", "Other", true, "Python Requests" },
    { "Python-urllib/3.11", "Python-urllib", "Other", true, "Python-urllib" },
    { "Go-http-client/1.1", "Go-http-client", "Other", true, "Go-http-client" },
    { "okhttp/4.9.0", "okhttp", "Other", true, "okhttp" },
    { "Apache-HttpClient/4.5.13 (Java/11.0.19)", "Apache-HttpClient", "Other", true, "Apache-HttpClient" },
    { "libwww-perl/6.67", "libwww-perl", "Other", true, "libwww-perl" },
    // Crawlers.
    { "Mozilla/5.0 (compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm)", "bingbot", "Other", true, "bingbot" },
    { "Mozilla/5.0 (compatible; YandexBot/3.0; +http://yandex.com/bots)", "YandexBot", "Other", true, "YandexBot" },
    { "Mozilla/5.0 (compatible; Baiduspider/2.0; +http://www.baidu.com/search/spider.html)", "Baiduspider", "Other",
        true, "Baiduspider" },
    { "Mozilla/5.0 (compatible; AhrefsBot/7.0; +http://ahrefs.com/robot/)", "AhrefsBot", "Other", true, "AhrefsBot" },
    { "Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, like Gecko) "
      "Chrome/120.0.6099.216 Mobile Safari/537.36 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)",
        "Googlebot", "Android", true, "Googlebot" },
    { "facebookexternalhit/1.1 (+http://www.facebook.com/externalhit_uatext.php)", "FacebookBot", "Other", true,
        "FacebookBot" },
    // Browsers and phones of today.
    { "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.0.0 "
      "Safari/537.36 Edg/120.0.0.0",
        "Edge", "Windows", false, "" },
    { "Mozilla/5.0 (X11; Linux x86_64; rv:109.0) Gecko/20100101 Firefox/115.0", "Firefox", "Linux", false, "" },
    { "Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.2 "
      "Mobile/15E148 Safari/604.1",
        "Mobile Safari", "iOS", false, "" },
    { "Mozilla/5.0 (Linux; Android 14; SM-S918B) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0.6099.144 Mobile "
      "Safari/537.36",
        "Chrome Mobile", "Android", false, "" },
    { "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.1 "
      "Safari/605.1.15",
        "Safari", "Mac OS X", false, "" },
    // Nothing says who sent a request without an agent.
    { "", "Unknown", "Unknown", false, "" },
};

} // namespace

// EXPECT rather than ASSERT, so one wrong row does not hide the rest. Each message carries the
// agent, so a failure names the row. The last row shows that an empty agent gets "Unknown", not
// "Other".
TEST(agent_classifier, real_agents_get_their_family_system_and_robot_verdict)
{
    auto& classifier = shipped_classifier();
    for (auto const& expected : real_agents) {
        agent_class result = classifier.classify(expected.agent);
        EXPECT_EQ(result.browser, expected.browser) << expected.agent;
        EXPECT_EQ(result.system, expected.system) << expected.agent;
        EXPECT_EQ(result.robot, expected.robot) << expected.agent;
        EXPECT_EQ(result.robot_name, expected.robot_name) << expected.agent;
    }
}

// The patterns are counted straight from the YAML, apart from the loader, and that count is
// compared with what the loader reports.
TEST(agent_database, every_pattern_of_the_installed_database_compiles)
{
    YAML::Node document = YAML::LoadFile(AGENT_DATABASE);
    std::size_t patterns = 0;
    for (const char* list : { "user_agent_parsers", "os_parsers", "device_parsers" })
        patterns += document[list].size();
    // Without this floor, a wrong or empty database file would make the equality below hold
    // trivially, as 0 equals 0.
    ASSERT_GT(patterns, 1000u);
    // load() compiles every pattern and fails on the first that does not compile.
    EXPECT_EQ(agent_database_t::load(AGENT_DATABASE).pattern_count(), patterns);
}

// The database's own test cases, as its project runs them: browsers with their versions,
// systems with theirs, and (of the device cases) whether the device is a spider.
TEST(agent_database, classifies_the_database_test_cases_as_its_project_expects)
{
    // Loaded once, outside the loops: each of the many thousands of cases reuses the compiled
    // patterns.
    auto database = agent_database_t::load(AGENT_DATABASE);
    // AGENT_TESTS is a folder holding test_ua.yaml, test_os.yaml and test_device.yaml.
    // test_resources sits beside it.
    fs::path tests = AGENT_TESTS;
    fs::path resources = tests.parent_path() / "test_resources";
    std::size_t checked = 0;
    // Browser cases are read from five files. Each checks the family and three version parts, and
    // a missing part must come out "".
    for (auto const& file :
        { tests / "test_ua.yaml", resources / "firefox_user_agent_strings.yaml", resources / "pgts_browser_list.yaml",
            resources / "opera_mini_user_agent_strings.yaml", resources / "podcasting_user_agent_strings.yaml" }) {
        for (auto const& test : YAML::LoadFile(file.string())["test_cases"]) {
            std::string agent = test["user_agent_string"].as<std::string>();
            agent_facts facts = database.classify(agent);
            // Only the family check prints the file name. The version checks print just the agent.
            EXPECT_EQ(facts.browser, text_or_empty(test["family"])) << file.filename() << ": " << agent;
            EXPECT_EQ(facts.browser_version[0], text_or_empty(test["major"])) << agent;
            EXPECT_EQ(facts.browser_version[1], text_or_empty(test["minor"])) << agent;
            EXPECT_EQ(facts.browser_version[2], text_or_empty(test["patch"])) << agent;
            ++checked;
        }
    }
    // System cases check four version parts, the fourth being "patch_minor".
    for (auto const& file : { tests / "test_os.yaml", resources / "additional_os_tests.yaml" }) {
        for (auto const& test : YAML::LoadFile(file.string())["test_cases"]) {
            std::string agent = test["user_agent_string"].as<std::string>();
            agent_facts facts = database.classify(agent);
            EXPECT_EQ(facts.system, text_or_empty(test["family"])) << file.filename() << ": " << agent;
            EXPECT_EQ(facts.system_version[0], text_or_empty(test["major"])) << agent;
            EXPECT_EQ(facts.system_version[1], text_or_empty(test["minor"])) << agent;
            EXPECT_EQ(facts.system_version[2], text_or_empty(test["patch"])) << agent;
            EXPECT_EQ(facts.system_version[3], text_or_empty(test["patch_minor"])) << agent;
            ++checked;
        }
    }
    // Of the device cases, only the spider verdict is checked. A case is a spider exactly when its
    // family is "Spider".
    std::size_t spiders = 0;
    for (auto const& test : YAML::LoadFile((tests / "test_device.yaml").string())["test_cases"]) {
        std::string agent = test["user_agent_string"].as<std::string>();
        bool spider = text_or_empty(test["family"]) == "Spider";
        spiders += spider;
        EXPECT_EQ(database.classify(agent).spider, spider) << agent;
        ++checked;
    }
    // These floors keep the test from passing when the files yield almost no cases. The spider
    // floor also makes sure the true side of the verdict is exercised, not only false.
    EXPECT_GT(checked, 30000u);
    EXPECT_GT(spiders, 20u);
}

// The filter may only spare a pattern that cannot match: every pattern of the database that
// matches an agent of the database's test cases must be offered for that agent.
TEST(agent_database, filter_offers_every_pattern_that_matches)
{
    // Each list gets its own filter. Pattern i and the literals of pattern i are added in the same
    // order, so an index the filter offers names the same rule in `patterns`.
    YAML::Node document = YAML::LoadFile(AGENT_DATABASE);
    std::vector<std::string> agents;
    for (auto const& file : { "test_ua.yaml", "test_os.yaml" })
        for (auto const& test : YAML::LoadFile((fs::path(AGENT_TESTS) / file).string())["test_cases"])
            agents.push_back(test["user_agent_string"].as<std::string>());
    pattern_matcher_t matcher;
    pattern_match_t match;
    std::size_t matches = 0;
    for (const char* list : { "user_agent_parsers", "os_parsers", "device_parsers" }) {
        std::vector<pattern_t> patterns;
        rule_filter_t filter;
        for (auto const& entry : document[list]) {
            std::string pattern = entry["regex"].as<std::string>();
            // A rule is caseless only when regex_flag is exactly "i". The compiled pattern and its
            // required literals are both told, so that the two agree.
            bool caseless = entry["regex_flag"] && entry["regex_flag"].as<std::string>() == "i";
            patterns.push_back(
                pattern_t::compile(pattern, caseless ? letter_case::insensitive : letter_case::sensitive));
            filter.add(required_literals(pattern, caseless));
        }
        // finish() is called after the last add and before the first mark or find_first.
        filter.finish();
        // Most patterns must be filtered, or the filter would not be worth having.
        EXPECT_LT(filter.unfiltered() * 10, filter.size()) << list;
        // One flag per pattern, reset for each agent, so an index offered for an earlier agent
        // does not count for this one.
        std::vector<bool> offered(patterns.size());
        for (auto const& agent : agents) {
            std::fill(offered.begin(), offered.end(), false);
            std::string lower = lower_case(agent);
            filter.mark(agent, lower);
            // The callback records each index it is shown and returns false for every one. A
            // search for a first accepted index therefore goes on through the whole range [0,
            // size), and every offered pattern is recorded.
            filter.find_first(0, static_cast<std::uint32_t>(filter.size()), agent, lower, [&](std::uint32_t index) {
                offered[index] = true;
                return false;
            });
            // Every pattern is really run against the agent, with no filter. A pattern that
            // matches but was not offered means the filter spared one it must not. The rule is
            // printed numbered from 1.
            for (std::size_t i = 0; i < patterns.size(); ++i) {
                if (!matcher.search(patterns[i], agent, match))
                    continue;
                ++matches;
                EXPECT_TRUE(offered[i]) << list << " rule " << i + 1 << " matches but was not offered: " << agent;
            }
        }
    }
    // The check above is only worth anything if many matches were actually tested.
    EXPECT_GT(matches, 5000u);
}

// A missing file or a bad database must be refused with std::runtime_error. The message starts
// with the path and ": ", then gives the reason. Any other exception type escapes the catch and
// fails the test.
TEST(agent_database, refuses_files_that_are_no_agent_database)
{
    scratch_folder folder;
    struct failure_case {
        const char* name;
        const char* content; // nullptr: no such file
        const char* reason;
    };
    // The cases are: no file at all; a YAML flow sequence that is never closed; valid YAML without
    // the list; a second rule whose pattern does not compile (rules are numbered from 1, so
    // '(unclosed' is rule 2); and a rule without a regex.
    const failure_case cases[] = {
        { "missing.yaml", nullptr, "cannot be read" },
        { "broken.yaml", "user_agent_parsers: [ {regex: 'a'\n", "not a YAML file" },
        { "other.yaml", "just: text\n", "no list \"user_agent_parsers\"" },
        { "bad-pattern.yaml",
            "user_agent_parsers:\n  - regex: 'Fine/(\\d+)'\n  - regex: '(unclosed'\nos_parsers: []\ndevice_parsers: "
            "[]\n",
            "user_agent_parsers rule 2: missing closing parenthesis" },
        { "no-pattern.yaml", "user_agent_parsers:\n  - family_replacement: 'X'\nos_parsers: []\ndevice_parsers: []\n",
            "user_agent_parsers rule 1 has no pattern" },
    };
    for (auto const& c : cases) {
        fs::path path = folder.path() / c.name;
        // A null content means the file is never written, so load meets a path that does not
        // exist.
        if (c.content)
            write_file(path, c.content);
        try {
            agent_database_t::load(path);
            // Reached only when load returns, which no case allows.
            ADD_FAILURE() << c.name << " loaded";
        } catch (const std::runtime_error& error) {
            std::string text = error.what();
            EXPECT_TRUE(text.starts_with(path.string() + ": ")) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
    }
}

// Replacements fill in "$1".."$9"; fields without a replacement (or with a null one) take their
// group; an agent no rule matches is "Other".
TEST(agent_database, replacements_and_groups_make_the_fields)
{
    // Traced for "Probe-Fast/3.9 plain os": the groups are Probe, Fast, 3 and 9, so "$1 $2" gives
    // "Probe Fast", "$3" gives "3" and "x$4" gives "x9". The pattern "plain os" gives the system,
    // and no device rule matches, so the agent is no spider.
    scratch_folder folder;
    fs::path path = folder.path() / "rules.yaml";
    write_file(path,
        "user_agent_parsers:\n"
        "  - regex: '(Probe)-(\\w+)/(\\d+)\\.(\\d+)'\n"
        "    family_replacement: '$1 $2'\n"
        "    v1_replacement: '$3'\n"
        "    v2_replacement: 'x$4'\n"
        "  - regex: '(Walker)/(\\d+)(?:\\.(\\d+)|)'\n"
        "  - regex: '(Tilde)/(\\d+)'\n"
        "    family_replacement: ~\n"
        "    v1_replacement: '~'\n"
        "    v2_replacement:\n"
        "os_parsers:\n"
        "  - regex: 'plain os'\n"
        "    os_replacement: 'PlainOS'\n"
        "    os_v1_replacement: '7'\n"
        "device_parsers:\n"
        "  - regex: 'crawl'\n"
        "    regex_flag: 'i'\n"
        "    device_replacement: 'Spider'\n");
    auto database = agent_database_t::load(path);
    agent_facts probe = database.classify("Probe-Fast/3.9 plain os");
    EXPECT_EQ(probe.browser, "Probe Fast");
    EXPECT_EQ(probe.browser_version[0], "3");
    EXPECT_EQ(probe.browser_version[1], "x9");
    EXPECT_EQ(probe.browser_version[2], "9"); // no replacement: the fourth group
    EXPECT_EQ(probe.system, "PlainOS");
    EXPECT_EQ(probe.system_version[0], "7");
    EXPECT_FALSE(probe.spider);
    // "Walker/12" leaves the optional third group unmatched, so the minor version is "". No system
    // rule matches, giving "Other". The caseless 'crawl' rule matches "CRAWL", giving a spider.
    agent_facts walker = database.classify("Walker/12 CRAWLing");
    EXPECT_EQ(walker.browser, "Walker");
    EXPECT_EQ(walker.browser_version[0], "12");
    EXPECT_EQ(walker.browser_version[1], "");
    EXPECT_EQ(walker.system, "Other");
    EXPECT_TRUE(walker.spider);
    // v2_replacement has nothing after its colon, which YAML reads as null, so it takes group 3.
    // The pattern has only two groups, which leaves the minor version "".
    agent_facts tilde = database.classify("Tilde/5");
    EXPECT_EQ(tilde.browser, "Tilde"); // null: the group
    EXPECT_EQ(tilde.browser_version[0], "~"); // quoted: the text
    EXPECT_EQ(tilde.browser_version[1], "");
    // When no browser rule matches, the family is "Other" and not empty.
    EXPECT_EQ(database.classify("nothing known").browser, "Other");
}

// The first device rule that matches decides: a spider rule that comes after a phone's rule
// does not make the phone a spider.
TEST(agent_database, spider_only_when_the_first_matching_device_rule_says_so)
{
    // Traced: "somebot/1.0" matches only 'bot', so the device is Spider. "PhoneModel somebot/1.0"
    // matches 'PhoneModel' first, so Phone decides even though 'bot' matches too. Empty lists
    // written as [] are accepted.
    scratch_folder folder;
    fs::path path = folder.path() / "rules.yaml";
    write_file(path,
        "user_agent_parsers: []\n"
        "os_parsers: []\n"
        "device_parsers:\n"
        "  - regex: 'PhoneModel'\n"
        "    device_replacement: 'Phone'\n"
        "  - regex: 'bot'\n"
        "    device_replacement: 'Spider'\n");
    auto database = agent_database_t::load(path);
    EXPECT_TRUE(database.classify("somebot/1.0").spider);
    EXPECT_FALSE(database.classify("PhoneModel somebot/1.0").spider);
    EXPECT_FALSE(database.classify("PhoneModel").spider);
}

TEST(robot_list, names_robots_by_family_or_text_and_refuses_bad_lines)
{
    scratch_folder folder;
    fs::path path = folder.path() / "robots.txt";
    // The file mixes a comment line, a blank line and a "\r\n" ending. Lines are "family<TAB>name"
    // or "text<TAB>text<TAB>name".
    write_file(path, "# comment\nfamily\tcurl\n\ntext\tUptime-Kuma\tUptime Kuma\r\ntext\tkuma\tSecond\n");
    auto list = robot_list_t::load(path);
    // A family line names the robot by the family itself. The agent is passed in lower case here.
    EXPECT_EQ(list.find("curl/8.0", "curl"), "curl");
    EXPECT_EQ(list.find("curl/8.0", "Curl"), std::nullopt); // families compare exactly
    // Both text lines fit "uptime-kuma/1.0", "Uptime-Kuma" even in the list's own letter case, and
    // the first one wins. The name comes back without the CR of its line ending.
    EXPECT_EQ(list.find("uptime-kuma/1.0", "Other"), "Uptime Kuma"); // the first line that fits
    EXPECT_EQ(list.find("mozilla/5.0", "Firefox"), std::nullopt);

    const std::pair<const char*, const char*> bad_lines[] = {
        { "family\n", "line 1 is not: family" },
        { "family\tcurl\textra\n", "line 1 is not: family" },
        { "# fine\ntext\tonly-text\n", "line 2 is not: text" },
        { "browser\tx\ty\n", "line 1 has an unknown kind" },
    };
    for (auto const& [content, reason] : bad_lines) {
        // The same path is overwritten for each case, so each load sees only that case's text.
        write_file(path, content);
        try {
            robot_list_t::load(path);
            ADD_FAILURE() << content << " loaded";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
    }
    // A missing list throws too. Only the exception type is checked here, not its message.
    EXPECT_THROW(robot_list_t::load(folder.path() / "missing.txt"), std::runtime_error);
}
