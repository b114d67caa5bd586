#include "stats/aggregates.h"

#include <bit>

#include "formats/civil_time.h"

namespace logparser {

namespace {

std::uint64_t mix(std::uint64_t value) noexcept
{
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdULL;
    value ^= value >> 33;
    value *= 0xc4ceb9fe1a85ec53ULL;
    value ^= value >> 33;
    return value;
}

// A visitor is one (client address, date, user agent); the day is the set's own.
std::uint64_t visitor_hash(std::uint64_t host_hash, std::uint64_t agent_hash) noexcept
{
    return mix(host_hash * 0x9E3779B97F4A7C15ULL ^ std::rotl(agent_hash, 29));
}

template <class Value> void merge_map(text_map<Value>& into, const text_map<Value>& from)
{
    into.merge(from, [](Value& target, const Value& value) {
        target.hits += value.hits;
        target.bytes += value.bytes;
        if constexpr (requires { value.not_found; }) {
            target.not_found += value.not_found;
            target.not_found_bytes += value.not_found_bytes;
        }
    });
}

} // namespace

void aggregates_t::add(const log_line& line)
{
    ++requests;
    bytes += line.bytes;
    if (line.status >= 400)
        ++failed;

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
    std::uint64_t host_hash = text_hash(line.host);
    std::uint64_t agent_hash = text_hash(line.agent);
    today.visitors.insert(visitor_hash(host_hash, agent_hash));

    auto& hour = hours[static_cast<std::size_t>((seconds - day * 86400) / 3600)];
    ++hour.hits;
    hour.bytes += line.bytes;

    auto& status = statuses[static_cast<std::size_t>(line.status) % statuses.size()];
    ++status.hits;
    status.bytes += line.bytes;

    auto& path = paths.find_or_add(line.path, text_hash(line.path), arena);
    ++path.hits;
    path.bytes += line.bytes;
    if (line.status == 404) {
        ++path.not_found;
        path.not_found_bytes += line.bytes;
    }

    auto& host = hosts.find_or_add(line.host, host_hash, arena);
    ++host.hits;
    host.bytes += line.bytes;
    if (!line.referrer.empty()) {
        auto& referrer = referrers.find_or_add(line.referrer, text_hash(line.referrer), arena);
        ++referrer.hits;
        referrer.bytes += line.bytes;
    }
    auto& agent = agents.find_or_add(line.agent, agent_hash, arena);
    ++agent.hits;
    agent.bytes += line.bytes;

    std::int64_t instant = line.time.instant();
    if (requests == 1 || instant < first.instant())
        first = line.time;
    if (requests == 1 || instant > last.instant())
        last = line.time;
}

void aggregates_t::merge(aggregates_t&& other)
{
    if (other.requests == 0)
        return;
    if (requests == 0 || other.first.instant() < first.instant())
        first = other.first;
    if (requests == 0 || other.last.instant() > last.instant())
        last = other.last;
    requests += other.requests;
    bytes += other.bytes;
    failed += other.failed;
    recovered += other.recovered;
    for (auto& [key, day] : other.days) {
        auto& target = days[key];
        target.hits += day.hits;
        target.bytes += day.bytes;
        target.visitors.merge(day.visitors);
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
    merge_map(hosts, other.hosts);
    merge_map(referrers, other.referrers);
    merge_map(agents, other.agents);
    arena.adopt(std::move(other.arena));
    other = aggregates_t {};
    cached_day = INT64_MIN;
}

} // namespace logparser
