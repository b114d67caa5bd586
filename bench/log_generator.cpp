/*
 * Writes benchmark logs in the combined format, either made up from a seeded random site or
 * derived by repeating a sample log. generate_log builds a fixed set of clients, agents and pages
 * from the seed, then keeps a pool of open visits, each writing a few requests that use the
 * visit's previous page as referrer before it is replaced. derive_log splits each sample line once
 * into host, date and surrounding text, then writes copy after copy of the sample, shifting each
 * copy's dates by the sample's day span and remapping its hosts. Both functions share the month
 * table and return the line and byte counts they wrote.
 */
#include "log_generator.h"

#include "agent_generator.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int client_count = 40000;
constexpr int page_count = 3000;
constexpr int open_visits = 64; // visits in progress at any time

const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

// Draws one value from `random` for the section, so each call moves the site's stream on. The
// extension follows the index alone: index 13 takes kinds[3], giving something like
// "/docs/item-13.css".
std::string make_page(std::mt19937& random, int index)
{
    static const char* const sections[]
        = { "blog", "articles", "projects", "presentations", "docs", "images", "static", "downloads", "tags", "misc" };
    static const char* const kinds[] = { "/", ".html", ".png", ".css", ".js", ".jpg", "", ".pdf", ".xml", ".gif" };
    std::string page = std::string("/") + sections[random() % std::size(sections)] + "/item-" + std::to_string(index);
    return page + kinds[index % std::size(kinds)];
}

// An open visit: one client and agent issuing requests_left more requests, each referred by the
// page it requested last.
struct visit {
    int client;
    int agent;
    int requests_left;
    int referrer_page;
};

} // namespace

generated_log generate_log(
    const std::filesystem::path& path, std::uint64_t lines, std::size_t agent_count, std::uint32_t seed, log_days days)
{
    std::mt19937 random(seed);
    // Clients, then agents, then pages are made in a fixed order from the seed, so the same seed
    // always gives the same site.
    std::vector<std::string> clients;
    for (int i = 0; i < client_count; ++i)
        clients.push_back(std::to_string(1 + random() % 223) + "." + std::to_string(random() % 256) + "."
            + std::to_string(random() % 256) + "." + std::to_string(1 + random() % 254));
    std::vector<std::string> agents = make_agents(agent_count, seed);
    std::vector<std::string> pages;
    for (int i = 0; i < page_count; ++i)
        pages.push_back(make_page(random, i));
    // Reseeding only after the site is built gives other lines from the same clients, agents and
    // pages.
    if (days.stream)
        random.seed(days.stream);

    // Popular pages, clients and agents come up far more often than the rest.
    std::discrete_distribution<int> page_pick = [&] {
        std::vector<double> weights;
        for (int i = 0; i < page_count; ++i)
            weights.push_back(1.0 / (1 + i));
        return std::discrete_distribution<int>(weights.begin(), weights.end());
    }();
    std::uniform_int_distribution<int> client_pick(0, client_count - 1);
    std::discrete_distribution<int> agent_pick = [&] {
        std::vector<double> weights;
        for (std::size_t i = 0; i < agent_count; ++i)
            weights.push_back(1.0 / (1 + static_cast<double>(i) / 20.0));
        return std::discrete_distribution<int>(weights.begin(), weights.end());
    }();
    auto new_visit = [&] {
        // A visit makes 1 to 7 requests.
        return visit { client_pick(random), agent_pick(random), 1 + static_cast<int>(random() % 7), page_pick(random) };
    };
    std::vector<visit> visits;
    for (int i = 0; i < open_visits; ++i)
        visits.push_back(new_visit());

    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
    generated_log made;
    // 86400 seconds a day; the default 7 days gives 604800.
    const std::uint64_t span_seconds = static_cast<std::uint64_t>(days.count) * 86400;
    char line[1024];
    for (std::uint64_t i = 0; i < lines; ++i) {
        std::uint64_t second = i * span_seconds / lines;
        std::chrono::year_month_day date { std::chrono::sys_days(
            std::chrono::days(days.first + static_cast<std::int64_t>(second / 86400))) };
        int hour = static_cast<int>(second / 3600 % 24);
        int minute = static_cast<int>(second / 60 % 60);
        int sec = static_cast<int>(second % 60);
        // A random open visit each line, so the requests of different visits interleave as on a
        // real server.
        auto& current = visits[random() % visits.size()];
        int page = page_pick(random);
        unsigned roll = random() % 1000;
        // Out of 1000 draws: 850 give 200, 80 give 304, 30 give 404, 25 give 301, 10 give 403 and
        // 5 give 500.
        int status = roll < 850 ? 200 : roll < 930 ? 304 : roll < 960 ? 404 : roll < 985 ? 301 : roll < 995 ? 403 : 500;
        // A 304 sends no body, so its size is 0.
        long size = status == 304 ? 0 : 200 + static_cast<long>(random() % 60000);
        std::string referrer
            = current.referrer_page >= 0 ? "https://www.example.org" + pages[current.referrer_page] : "-";
        int length = std::snprintf(line, sizeof line,
            "%s - - [%02u/%s/%04d:%02d:%02d:%02d +0100] \"GET %s HTTP/1.1\" %d %ld \"%s\" \"%s\"\n",
            clients[current.client].c_str(), static_cast<unsigned>(date.day()),
            months[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()), hour, minute, sec,
            pages[page].c_str(), status, size, referrer.c_str(), agents[current.agent].c_str());
        std::fwrite(line, 1, static_cast<std::size_t>(length), file.get());
        made.bytes += static_cast<std::uint64_t>(length);
        // The next request of this visit names this page as its referrer.
        current.referrer_page = page;
        // A finished visit is replaced in place, so the pool always holds open_visits visits.
        if (--current.requests_left == 0)
            current = new_visit();
    }
    made.lines = lines;
    made.agents = std::move(agents);
    return made;
}

namespace {

// The client address of a sample line as a 32-bit number, when it is a dotted IPv4 address.
std::optional<std::uint32_t> ipv4_of(std::string_view host)
{
    std::uint32_t value = 0;
    int parts = 0;
    while (parts < 4) {
        unsigned part = 0;
        auto [end, error] = std::from_chars(host.data(), host.data() + host.size(), part);
        if (error != std::errc() || part > 255)
            return std::nullopt;
        value = value << 8 | part;
        ++parts;
        host.remove_prefix(static_cast<std::size_t>(end - host.data()));
        if (parts < 4) {
            if (host.empty() || host.front() != '.')
                return std::nullopt;
            host.remove_prefix(1);
        }
    }
    if (!host.empty())
        return std::nullopt;
    return value;
}

std::string dotted(std::uint32_t value)
{
    return std::to_string(value >> 24) + "." + std::to_string(value >> 16 & 255) + "."
        + std::to_string(value >> 8 & 255) + "." + std::to_string(value & 255);
}

// The day of "dd/Mon/yyyy" at the start of `text`, when it is one.
std::optional<std::chrono::sys_days> day_of(std::string_view text)
{
    // The separators must sit at fixed places, as in "10/Mar/2023". A day that fails to parse
    // stays 0, which date.ok() then rejects.
    if (text.size() < 11 || text[2] != '/' || text[6] != '/')
        return std::nullopt;
    unsigned day = 0;
    int year = 0;
    std::from_chars(text.data(), text.data() + 2, day);
    std::from_chars(text.data() + 7, text.data() + 11, year);
    auto month = std::find(std::begin(months), std::end(months), text.substr(3, 3));
    if (month == std::end(months))
        return std::nullopt;
    std::chrono::year_month_day date { std::chrono::year(year),
        std::chrono::month(static_cast<unsigned>(month - std::begin(months) + 1)), std::chrono::day(day) };
    if (!date.ok())
        return std::nullopt;
    return std::chrono::sys_days(date);
}

// host, between, the 11 date characters, path_before and rest joined together give back the sample
// line.
struct sample_line {
    std::string host;
    std::optional<std::uint32_t> address;
    std::string between; // from after the host to the date
    std::optional<std::chrono::sys_days> day;
    std::string path_before; // after the date up to the request's path
    std::string rest; // from the request's path on
};

sample_line split_sample(const std::string& line)
{
    sample_line split;
    auto space = line.find(' ');
    auto bracket = line.find('[');
    auto quote = line.find('"');
    // The space after the first quote ends the method, so the request's path starts just after it.
    auto path = quote == std::string::npos ? std::string::npos : line.find(' ', quote);
    if (space == std::string::npos || bracket == std::string::npos || bracket < space || path == std::string::npos
        || path < bracket) {
        // A line without this shape keeps an empty host, which derive_log treats as a line to copy
        // unchanged.
        split.rest = line;
        return split;
    }
    split.host = line.substr(0, space);
    split.address = ipv4_of(split.host);
    split.between = line.substr(space, bracket + 1 - space);
    split.day = day_of(std::string_view(line).substr(bracket + 1));
    if (!split.day) {
        // An unreadable date is kept as text: between then runs from the host up to the path.
        split.between = line.substr(space, path + 1 - space);
        split.rest = line.substr(path + 1);
        return split;
    }
    // bracket + 12 skips the '[' and the 11 date characters, so path_before starts at the ':'
    // before the time.
    split.path_before = line.substr(bracket + 12, path + 1 - (bracket + 12));
    split.rest = line.substr(path + 1);
    return split;
}

} // namespace

generated_log derive_log(
    const std::filesystem::path& sample, const std::filesystem::path& path, std::uint64_t lines, derived_kind kind)
{
    std::ifstream input(sample);
    if (!input)
        throw std::runtime_error("cannot read " + sample.string());
    std::vector<sample_line> split;
    std::optional<std::chrono::sys_days> first_day, last_day;
    // The whole sample is held in memory, split once, and reused for every copy.
    for (std::string line; std::getline(input, line);) {
        split.push_back(split_sample(line));
        if (auto day = split.back().day) {
            first_day = first_day ? std::min(*first_day, *day) : *day;
            last_day = last_day ? std::max(*last_day, *day) : *day;
        }
    }
    if (split.empty())
        throw std::runtime_error(sample.string() + " is empty");
    // Each copy begins the day after the one before ends.
    const auto copy_days = first_day ? (*last_day - *first_day).count() + 1 : 0;

    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
    generated_log made;
    std::string text;
    for (std::uint64_t i = 0; i < lines; ++i) {
        auto const& line = split[i % split.size()];
        const std::uint64_t copy = i / split.size();
        text.clear();
        if (line.host.empty()) {
            text = line.rest;
        } else {
            // XOR with a per-copy constant maps the addresses one to one within each copy. A host
            // that is not an IPv4 address gets a per-copy prefix from copy 1 on, such as
            // "c2.crawler.host".
            if (kind == derived_kind::distinct)
                text = dotted(0x0B000000u + static_cast<std::uint32_t>(i)); // 11.0.0.0 on, one a line
            else if (line.address)
                // A different bijection of the addresses for each copy; the first copy is the sample.
                text = dotted(*line.address ^ static_cast<std::uint32_t>(copy * 0x9E3779B1u));
            else
                text = copy ? "c" + std::to_string(copy) + "." + line.host : line.host;
            text += line.between;
            if (line.day) {
                // Each copy moves on by copy_days times the copy number.
                std::chrono::year_month_day date { *line.day + std::chrono::days(copy_days * static_cast<long>(copy)) };
                char day[16];
                std::snprintf(day, sizeof day, "%02u/%s/%04d", static_cast<unsigned>(date.day()),
                    months[static_cast<unsigned>(date.month()) - 1], static_cast<int>(date.year()));
                text += day;
                text += line.path_before;
            }
            if (kind == derived_kind::distinct && line.rest.starts_with('/'))
                text += "/u" + std::to_string(i);
            text += line.rest;
        }
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), file.get());
        made.bytes += text.size();
    }
    made.lines = lines;
    return made;
}
