#include "stats/aggregates.h"

#include <malloc.h>

#include <bit>
#include <future>

#include "formats/civil_time.h"
#include "report/sections.h"
#include "stats/hash_mix.h"

namespace logparser {

namespace {

// A visitor is one (client address, date, user agent); the day is the set's own.
std::uint64_t visitor_hash(std::uint64_t host_hash, std::uint64_t agent_hash) noexcept
{
    return mix_bits(host_hash * 0x9E3779B97F4A7C15ULL ^ std::rotl(agent_hash, 29));
}

// The visitor of the visits: one client address with one agent, whatever the day.
std::uint64_t visit_visitor_hash(std::uint64_t host_hash, std::uint64_t agent_hash) noexcept
{
    return mix_bits(std::rotl(host_hash, 17) ^ agent_hash * 0xC2B2AE3D27D4EB4FULL);
}

// Pours `from` into `into` (either counter of a key may be the target), freeing `from` as it goes.
template <class Value> void merge_map(text_map<Value>& into, text_map<Value>& from)
{
    into.merge(std::move(from), [](Value& target, const Value& value) {
        [[maybe_unused]] bool fresh = target.hits == 0;
        target.hits += value.hits;
        target.bytes += value.bytes;
        if constexpr (requires { value.is_page; })
            target.is_page = target.is_page || value.is_page;
        if constexpr (requires { value.verdict; }) {
            if (!target.verdict)
                target.verdict = value.verdict;
            if (fresh || target.last.before(value.last))
                target.last = value.last;
        }
    });
}

void merge_hosts(host_table_t& into, host_table_t& from)
{
    into.merge(std::move(from), [](host_stats& target, const host_stats& value) {
        target.hits += value.hits;
        target.bytes += value.bytes;
        target.people_hits += value.people_hits;
        target.people_bytes += value.people_bytes;
    });
}

} // namespace

aggregates_t::aggregates_t(count_settings settings)
    : visits(settings.visit_gap_seconds)
    , counting(settings)
{
}

void aggregates_t::add(const log_line& line, kept_texts* kept)
{
    ++requests;
    bytes += line.bytes;
    if (line.status >= 400)
        ++failed;

    auto agent_slot = agents.find_or_add_slot(line.agent, arena);
    std::uint64_t agent_hash = agent_slot.hash;
    auto& agent = agent_slot.value;
    if (!agent.verdict && counting.agents)
        agent.verdict = &counting.agents->classify(line.agent);
    bool robot = agent.verdict && agent.verdict->robot;
    std::int64_t instant = line.time.instant();
    if (agent.hits == 0 || agent.last.before(line.time))
        agent.last = line.time;
    ++agent.hits;
    agent.bytes += line.bytes;
    if (robot) {
        ++robot_requests;
        robot_bytes += line.bytes;
    }

    std::int64_t seconds = line.time.local_seconds;
    std::int64_t day = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    if (day != cached_day) {
        civil_date date = civil_from_days(day);
        cached_date_key = date.year * 10000 + date.month * 100 + date.day;
        cached_day_stats = &days[cached_date_key];
        cached_day = day;
    }
    day_stats& today = *cached_day_stats;
    ++today.hits;
    today.bytes += line.bytes;
    auto host = hosts.find_or_add(line.host, arena);
    std::uint64_t host_hash = host.hash;
    if (robot)
        ++today.robot_hits;
    else
        today.visitors.insert(visitor_hash(host_hash, agent_hash));

    auto& hour = hours[static_cast<std::size_t>((seconds - day * 86400) / 3600)];
    ++hour.hits;
    hour.bytes += line.bytes;

    auto& status = statuses[static_cast<std::size_t>(line.status) % statuses.size()];
    ++status.hits;
    status.bytes += line.bytes;

    auto path_slot = paths.find_or_add_slot(line.path, arena);
    auto& path = path_slot.value;
    if (path.hits == 0) {
        std::string extension;
        path.is_page = !is_static_file(line.path, extension);
    }
    ++path.hits;
    path.bytes += line.bytes;
    if (line.status == 404) {
        auto& missing = not_found.find_or_add(path_slot.kept, path_slot.hash);
        ++missing.hits;
        missing.bytes += line.bytes;
    }

    ++host.value.hits;
    host.value.bytes += line.bytes;
    if (!robot) {
        ++host.value.people_hits;
        host.value.people_bytes += line.bytes;
        visits.add({ visit_visitor_hash(host_hash, agent_hash), instant, cached_date_key,
            path.is_page ? path_slot.key : std::string_view() });
    }
    if (!line.site.empty()) {
        auto site_slot = sites.find_or_add_slot(line.site, arena);
        ++site_slot.value.hits;
        site_slot.value.bytes += line.bytes;
        if (kept)
            kept->site = site_slot.key;
    }
    if (!line.referrer.empty()) {
        auto referrer_slot = referrers.find_or_add_slot(line.referrer, arena);
        ++referrer_slot.value.hits;
        referrer_slot.value.bytes += line.bytes;
        if (kept)
            kept->referrer = referrer_slot.key;
    }
    if (kept) {
        kept->path = path_slot.key;
        kept->agent = agent_slot.key;
    }
    if (requests == 1 || line.time.before(first))
        first = line.time;
    if (requests == 1 || last.before(line.time))
        last = line.time;
}

void aggregates_t::merge(aggregates_t&& other)
{
    if (other.requests == 0)
        return;
    // Counts of nothing take the other's as they are: nothing to re-insert.
    if (requests == 0) {
        *this = std::move(other);
        other = aggregates_t(counting);
        cached_day = INT64_MIN;
        return;
    }
    if (requests == 0 || other.first.before(first))
        first = other.first;
    if (requests == 0 || last.before(other.last))
        last = other.last;
    requests += other.requests;
    bytes += other.bytes;
    failed += other.failed;
    recovered += other.recovered;
    robot_requests += other.robot_requests;
    robot_bytes += other.robot_bytes;
    // The tables are independent of each other: the client addresses and the visits are merged
    // on a thread of their own, so that a second core shares the merge. Each of the other's
    // tables is freed part by part as it is poured, so that the merge adds little to the memory
    // the workers' tables took.
    auto beside = std::async(std::launch::async, [&] {
        merge_hosts(hosts, other.hosts);
        // The other's host entries went back to the allocator's pool of the worker that made
        // them, where this thread cannot take them: handed back to the system, so that the
        // visits' merge does not come on top of them.
        malloc_trim(0);
        visits.merge(std::move(other.visits));
    });
    for (auto& [key, day] : other.days) {
        auto& target = days[key];
        target.hits += day.hits;
        target.bytes += day.bytes;
        target.robot_hits += day.robot_hits;
        // The larger set takes in the smaller, which is freed at once.
        if (day.visitors.size() > target.visitors.size())
            std::swap(target.visitors, day.visitors);
        target.visitors.merge(day.visitors);
        day.visitors = hash_set64_t();
        target.settled_visitors += day.settled_visitors;
    }
    for (std::size_t i = 0; i < hours.size(); ++i) {
        hours[i].hits += other.hours[i].hits;
        hours[i].bytes += other.hours[i].bytes;
    }
    for (std::size_t code = 0; code < statuses.size(); ++code) {
        statuses[code].hits += other.statuses[code].hits;
        statuses[code].bytes += other.statuses[code].bytes;
    }
    merge_map(paths, other.paths);
    merge_map(not_found, other.not_found);
    merge_map(referrers, other.referrers);
    merge_map(agents, other.agents);
    merge_map(sites, other.sites);
    beside.get();
    arena.adopt(std::move(other.arena));
    other = aggregates_t(other.counting);
    cached_day = INT64_MIN;
}

} // namespace logparser
