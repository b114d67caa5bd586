#include "history/history_buckets.h"

#include <time.h>

#include <algorithm>
#include <optional>

#include "formats/civil_time.h"
#include "stats/aggregates_codec.h"

namespace logparser {

namespace {

// A run reads its logs mostly in time order: the day being read and the one it met last (rotated
// logs read newest first) are all that need to stay open; more only cost memory.
constexpr std::size_t open_buckets = 3;
// A block is stored when it grows to this size, so that a day of many requests takes little memory.
constexpr std::size_t block_bytes = 4 << 20;

// The local day or month of this machine's zone around `instant`, from its first midnight to the
// next one's; nothing when the zone cannot tell.
std::optional<history_interval> local_span(std::int64_t instant, bool month)
{
    auto time = static_cast<time_t>(instant);
    struct tm local { };
    if (!localtime_r(&time, &local))
        return std::nullopt;
    struct tm first { };
    first.tm_year = local.tm_year;
    first.tm_mon = local.tm_mon;
    first.tm_mday = month ? 1 : local.tm_mday;
    first.tm_isdst = -1;
    struct tm next = first;
    if (month)
        ++next.tm_mon;
    else
        ++next.tm_mday;
    std::int64_t start = mktime(&first);
    std::int64_t end = mktime(&next);
    if (start <= instant && instant < end)
        return history_interval { start, end };
    return std::nullopt;
}

std::int64_t utc_day(std::int64_t instant)
{
    return instant >= 0 ? instant / 86400 : (instant - 86399) / 86400;
}

} // namespace

history_interval local_day(std::int64_t instant)
{
    if (auto day = local_span(instant, false))
        return *day;
    std::int64_t day = utc_day(instant);
    return { day * 86400, day * 86400 + 86400 };
}

history_interval local_month(std::int64_t instant)
{
    if (auto month = local_span(instant, true))
        return *month;
    civil_date date = civil_from_days(utc_day(instant));
    int next_year = date.month == 12 ? date.year + 1 : date.year;
    int next_month = date.month == 12 ? 1 : date.month + 1;
    return { days_from_civil(date.year, date.month, 1) * 86400, days_from_civil(next_year, next_month, 1) * 86400 };
}

history_buckets_t::history_buckets_t(history_store_t& store, const count_settings& counting)
    : store(store)
    , counting(counting)
{
    // The zone is read anew by each run (localtime_r alone may keep the one read first).
    tzset();
}

aggregates_t history_buckets_t::count_requests(
    history_store_t& store, const history_interval& bucket, const count_settings& counting)
{
    aggregates_t counts(counting);
    store.replay(bucket.start, bucket.end - 1, [&](const log_line& line, bool recovered) {
        counts.add(line);
        if (recovered)
            ++counts.recovered;
    });
    return counts;
}

bool history_buckets_t::add_counts(history_store_t& store, const history_interval& bucket, aggregates_t& into)
{
    bool usable = false;
    // Counts kept with other agent files that still hold are kept again with this run's verdicts
    // (read on their own first), so that the next runs take them without telling the agents.
    std::optional<aggregates_t> told_again;
    store.read_bucket(bucket.start, [&](std::string_view counts) {
        try {
            shared_classifier_t* classifier = into.settings().agents;
            if (!classifier || aggregates_codec::counted_with(counts) == classifier->fingerprint()) {
                usable = aggregates_codec::add_encoded(counts, into);
            } else {
                told_again.emplace(into.settings());
                usable = aggregates_codec::add_encoded(counts, *told_again);
            }
        } catch (const damaged_bytes& damage) {
            throw history_unusable("the history store " + store.path().string() + " is damaged: " + damage.what());
        }
    });
    if (usable && told_again) {
        store.save_bucket(bucket, aggregates_codec::encode(*told_again));
        into.merge(std::move(*told_again));
    }
    return usable;
}

void history_buckets_t::add(std::int64_t file_id, const log_line& line, bool recovered)
{
    if (line.time.local_seconds < written_from) {
        ++refused;
        return;
    }
    std::int64_t instant = line.time.instant();
    if (!current || instant < current->interval.start || instant >= current->interval.end)
        current = &bucket_of(instant);
    current->last_use = ++uses;
    auto& block = current->block;
    if (block.requests() > 0
        && (current->file_id != file_id || block.size() >= block_bytes
            || std::max(block.last(), instant) - std::min(block.first(), instant) > history_store_t::max_block_seconds))
        save_block(*current);
    current->file_id = file_id;
    // The day's counts keep a copy of each text for as long as the bucket is open, the block
    // written from it included: the block knows the texts by those copies.
    kept_texts kept;
    current->counts.add(line, &kept);
    block.add(line, recovered, &kept);
    if (recovered)
        ++current->counts.recovered;
}

void history_buckets_t::save_block(open_bucket& bucket)
{
    if (bucket.block.requests() == 0)
        return;
    std::int64_t first = bucket.block.first();
    std::int64_t last = bucket.block.last();
    std::uint64_t requests = bucket.block.requests();
    store.add_block(bucket.file_id, first, last, requests, bucket.block.finish());
}

void history_buckets_t::save(open_bucket& bucket)
{
    save_block(bucket);
    store.save_bucket(bucket.interval, aggregates_codec::encode(bucket.counts));
}

history_buckets_t::open_bucket& history_buckets_t::bucket_of(std::int64_t instant)
{
    for (auto& bucket : open)
        if (bucket->interval.start <= instant && instant < bucket->interval.end)
            return *bucket;
    if (open.size() >= open_buckets) {
        auto oldest = std::min_element(
            open.begin(), open.end(), [](auto const& a, auto const& b) { return a->last_use < b->last_use; });
        save(**oldest);
        open.erase(oldest);
    }
    auto bucket = std::make_unique<open_bucket>();
    bucket->counts = aggregates_t(counting);
    if (auto known = store.bucket_at(instant)) {
        bucket->interval = *known;
        if (!add_counts(store, *known, bucket->counts))
            bucket->counts = count_requests(store, *known, counting);
    } else {
        // Requests stored before buckets existed may lie in it already; the bucket is written at
        // once, so that the next new bucket leaves it room.
        bucket->interval = new_interval(instant);
        bucket->counts = count_requests(store, bucket->interval, counting);
        store.save_bucket(bucket->interval, aggregates_codec::encode(bucket->counts));
    }
    open.push_back(std::move(bucket));
    return *open.back();
}

history_interval history_buckets_t::new_interval(std::int64_t instant)
{
    history_interval day = local_day(instant);
    if (auto end = store.bucket_end_before(instant))
        day.start = std::max(day.start, *end);
    if (auto start = store.bucket_start_after(instant))
        day.end = std::min(day.end, *start);
    return day;
}

void history_buckets_t::save()
{
    for (auto const& bucket : open)
        save(*bucket);
    open.clear();
    current = nullptr;
}

} // namespace logparser
