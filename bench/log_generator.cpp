#include "log_generator.h"

#include "agent_generator.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int client_count = 40000;
constexpr int page_count = 3000;
constexpr int open_visits = 64; // visits in progress at any time

const char* const months[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

std::string make_page(std::mt19937& random, int index)
{
    static const char* const sections[]
        = { "blog", "articles", "projects", "presentations", "docs", "images", "static", "downloads", "tags", "misc" };
    static const char* const kinds[] = { "/", ".html", ".png", ".css", ".js", ".jpg", "", ".pdf", ".xml", ".gif" };
    std::string page = std::string("/") + sections[random() % std::size(sections)] + "/item-" + std::to_string(index);
    return page + kinds[index % std::size(kinds)];
}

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
    std::vector<std::string> clients;
    for (int i = 0; i < client_count; ++i)
        clients.push_back(std::to_string(1 + random() % 223) + "." + std::to_string(random() % 256) + "."
            + std::to_string(random() % 256) + "." + std::to_string(1 + random() % 254));
    std::vector<std::string> agents = make_agents(agent_count, seed);
    std::vector<std::string> pages;
    for (int i = 0; i < page_count; ++i)
        pages.push_back(make_page(random, i));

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
        return visit { client_pick(random), agent_pick(random), 1 + static_cast<int>(random() % 7), page_pick(random) };
    };
    std::vector<visit> visits;
    for (int i = 0; i < open_visits; ++i)
        visits.push_back(new_visit());

    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        throw std::runtime_error("cannot write " + path.string());
    generated_log made;
    const std::uint64_t span_seconds = static_cast<std::uint64_t>(days.count) * 86400;
    char line[1024];
    for (std::uint64_t i = 0; i < lines; ++i) {
        std::uint64_t second = i * span_seconds / lines;
        std::chrono::year_month_day date { std::chrono::sys_days(
            std::chrono::days(days.first + static_cast<std::int64_t>(second / 86400))) };
        int hour = static_cast<int>(second / 3600 % 24);
        int minute = static_cast<int>(second / 60 % 60);
        int sec = static_cast<int>(second % 60);
        auto& current = visits[random() % visits.size()];
        int page = page_pick(random);
        unsigned roll = random() % 1000;
        int status = roll < 850 ? 200 : roll < 930 ? 304 : roll < 960 ? 404 : roll < 985 ? 301 : roll < 995 ? 403 : 500;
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
        current.referrer_page = page;
        if (--current.requests_left == 0)
            current = new_visit();
    }
    made.lines = lines;
    made.agents = std::move(agents);
    return made;
}
