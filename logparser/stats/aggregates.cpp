#include "stats/aggregates.h"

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

std::uint64_t visitor_hash(std::string_view host, int date_key, std::string_view agent) noexcept
{
    std::hash<std::string_view> hash;
    return mix(hash(host) * 0x9E3779B97F4A7C15ULL ^ mix(hash(agent) + static_cast<std::uint64_t>(date_key)));
}

template <class Value> void merge_map(text_map<Value>& into, text_map<Value>& from)
{
    for (auto& [key, value] : from) {
        auto& target = into[key];
        target.hits += value.hits;
        target.bytes += value.bytes;
        if constexpr (requires { value.not_found; }) {
            target.not_found += value.not_found;
            target.not_found_bytes += value.not_found_bytes;
        }
    }
    from.clear();
}

} // namespace

template <class Value> Value& aggregates_t::slot(text_map<Value>& map, std::string_view key)
{
    auto found = map.find(key);
    if (found != map.end())
        return found->second;
    return map.emplace(arena.keep(key), Value {}).first->second;
}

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
    today.visitors.insert(visitor_hash(line.host, cached_date_key, line.agent));

    auto& hour = hours[static_cast<std::size_t>((seconds - day * 86400) / 3600)];
    ++hour.hits;
    hour.bytes += line.bytes;

    auto& status = statuses[line.status];
    ++status.hits;
    status.bytes += line.bytes;

    auto& path = slot(paths, line.path);
    ++path.hits;
    path.bytes += line.bytes;
    if (line.status == 404) {
        ++path.not_found;
        path.not_found_bytes += line.bytes;
    }

    auto& host = slot(hosts, line.host);
    ++host.hits;
    host.bytes += line.bytes;
    if (!line.referrer.empty()) {
        auto& referrer = slot(referrers, line.referrer);
        ++referrer.hits;
        referrer.bytes += line.bytes;
    }
    auto& agent = slot(agents, line.agent);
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
    for (auto& [code, status] : other.statuses) {
        statuses[code].hits += status.hits;
        statuses[code].bytes += status.bytes;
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
