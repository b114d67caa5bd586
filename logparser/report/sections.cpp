/*
 * Derives what section builders share from the merged counts: percentages, bounded top lists,
 * static-file detection, people's agent families and the summary figures. A top list keeps a heap
 * of the best candidates seen so far, and top() runs one over a vector that entries() makes from a
 * map. The ranked results hold views of keys, so the caller keeps their source alive while using
 * them.
 */
#include "report/sections.h"

#include <algorithm>

namespace logparser {

namespace {

constexpr std::string_view static_extensions[]
    = { "css", "js", "png", "jpg", "jpeg", "gif", "ico", "svg", "webp", "bmp", "tif", "tiff", "woff", "woff2", "ttf",
          "eot", "otf", "map", "txt", "xml", "json", "pdf", "zip", "gz", "tgz", "bz2", "xz", "mp3", "mp4", "webm",
          "ogg", "wav", "avi", "mov", "flv", "swf", "iso", "deb", "rpm", "jar", "exe", "dmg", "csv" };

} // namespace

double share(std::uint64_t part, std::uint64_t whole) noexcept
{
    // A zero whole gives 0 rather than a division by zero; share(1, 4) gives 25.0.
    return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

// A negative count keeps nothing, and offer() then only counts candidates.
top_list_t::top_list_t(int count, rank_by by)
    : keep(static_cast<std::size_t>(std::max(count, 0)))
    , by(by)
{
}

bool top_list_t::better(const ranked& a, const ranked& b) const noexcept
{
    auto av = by == rank_by::bytes ? a.counts.bytes : a.counts.hits;
    auto bv = by == rank_by::bytes ? b.counts.bytes : b.counts.hits;
    // Equal values fall back to key order, so the smaller key wins and the order is total; the
    // same key with the same counts is not better than itself.
    return av != bv ? av > bv : a.key < b.key;
}

void top_list_t::offer(std::string_view key, hits_bytes counts)
{
    ++count_offered;
    if (keep == 0)
        return;
    // With `better` as the heap order, the front is the element nothing is worse than, that is the
    // worst kept, so it is the one to compare against and replace.
    auto worse = [this](const ranked& a, const ranked& b) { return better(a, b); };
    ranked candidate { key, counts };
    if (chosen.size() < keep) {
        chosen.push_back(candidate);
        std::push_heap(chosen.begin(), chosen.end(), worse);
    } else if (better(candidate, chosen.front())) {
        std::pop_heap(chosen.begin(), chosen.end(), worse);
        chosen.back() = candidate;
        std::push_heap(chosen.begin(), chosen.end(), worse);
    }
}

bool top_list_t::would_keep(std::string_view key, hits_bytes counts) const noexcept
{
    return keep > 0 && (chosen.size() < keep || better({ key, counts }, chosen.front()));
}

std::vector<ranked> top_list_t::best() &&
{
    // Sorts the heap best first; the && qualifier means the list is spent after this.
    std::sort(chosen.begin(), chosen.end(), [this](const ranked& a, const ranked& b) { return better(a, b); });
    return std::move(chosen);
}

std::vector<ranked> top(const std::vector<ranked>& all, int count, rank_by by)
{
    top_list_t list(count, by);
    for (auto const& entry : all)
        list.offer(entry.key, entry.counts);
    return std::move(list).best();
}

std::vector<ranked> entries(const std::map<std::string, hits_bytes, std::less<>>& map)
{
    std::vector<ranked> all;
    all.reserve(map.size());
    for (auto const& [key, value] : map)
        all.push_back({ key, value });
    return all;
}

bool is_static_file(std::string_view path, std::string& extension)
{
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    // Only the last path segment counts, and its extension must be one to six characters:
    // "a.woff2" passes, while a trailing dot or "a.backup7" fails and leaves `extension`
    // unchanged.
    if (dot == std::string_view::npos || dot + 1 == name.size() || name.size() - dot > 7)
        return false;
    extension.clear();
    for (char c : name.substr(dot + 1))
        extension += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return std::find(std::begin(static_extensions), std::end(static_extensions), extension)
        != std::end(static_extensions);
}

agent_families people_families(const aggregates_t& totals)
{
    agent_families families;
    totals.agents.for_each([&](std::string_view, const agent_stats& counts) {
        // Robots are left out, and an agent without a verdict counts as "Other" in both maps.
        if (counts.verdict && counts.verdict->robot)
            return;
        auto add = [&](auto& map, std::string_view name) {
            auto found = map.find(name);
            if (found == map.end())
                found = map.emplace(std::string(name), hits_bytes {}).first;
            found->second.hits += counts.hits;
            found->second.bytes += counts.bytes;
        };
        add(families.systems, counts.verdict ? std::string_view(counts.verdict->system) : "Other");
        add(families.browsers, counts.verdict ? std::string_view(counts.verdict->browser) : "Other");
    });
    return families;
}

std::uint64_t visitor_count(const aggregates_t& totals)
{
    std::uint64_t count = 0;
    for (auto const& [key, day] : totals.days)
        count += day.visitor_count();
    return count;
}

void count_summary(const aggregates_t& totals, summary_t& summary)
{
    summary.requests = totals.requests;
    summary.visitors = visitor_count(totals);
    summary.unique_hosts = totals.hosts.size();
    summary.bytes = totals.bytes;
    summary.failed_requests = totals.failed;
    summary.recovered_lines = totals.recovered;
    summary.robot_requests = totals.robot_requests;
    summary.visits = totals.visits.visit_count();
    std::uint64_t pages = totals.visits.page_count();
    summary.pages_per_visit = summary.visits ? static_cast<double>(pages) / static_cast<double>(summary.visits) : 0.0;
    summary.first_request = totals.has_requests() ? cell_t(totals.first) : cell_t();
    summary.last_request = totals.has_requests() ? cell_t(totals.last) : cell_t();
}

} // namespace logparser
