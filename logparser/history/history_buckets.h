// The buckets of a history store as a run fills them: each request stored is kept in a block of
// its bucket (a local day of this machine, by its instant) and counted into the bucket's counts,
// so that a later report takes whole days from their counts instead of their requests. A few
// buckets are open in memory at a time; save() writes them into the store's transaction.
#pragma once

#include <climits>
#include <memory>
#include <vector>

#include "history/history_block.h"
#include "history/history_store.h"
#include "stats/aggregates.h"

namespace logparser {

// The local day (23 or 25 hours long on a day the clocks change) and the local month of this
// machine's zone around `instant`, from midnight to midnight; a whole UTC day or month when the
// zone cannot tell.
history_interval local_day(std::int64_t instant);
history_interval local_month(std::int64_t instant);

class history_buckets_t {
public:
    history_buckets_t(history_store_t& store, const count_settings& counting);

    // Stores a request of the file `file_id` and counts it; a request its log wrote before
    // `written_from` (a month the store keeps only as totals) is refused and counted in `refused`.
    void add(std::int64_t file_id, const log_line& line, bool recovered);
    std::int64_t written_from { INT64_MIN };
    std::uint64_t refused { 0 };
    // Writes the open buckets into the store and closes them.
    void save();
    // Closes the open buckets without writing them: what was counted since the last save() was
    // taken back from the store.
    void forget()
    {
        open.clear();
        current = nullptr;
    }

    // The counts of every stored request in `bucket`, counted again from the requests (when the
    // bucket's counts were made under other settings, or when it is new and takes in requests
    // stored before buckets existed).
    static aggregates_t count_requests(
        history_store_t& store, const history_interval& bucket, const count_settings& counting);

    // Adds the bucket's kept counts to `into`; false, with `into` unchanged, when they were counted
    // under other settings than `into`'s. Counts kept with other agent files that still hold are
    // kept again with this run's verdicts. Throws history_unusable when they cannot be read.
    static bool add_counts(history_store_t& store, const history_interval& bucket, aggregates_t& into);

private:
    struct open_bucket {
        history_interval interval;
        aggregates_t counts;
        history_block_writer block; // its requests not stored yet
        std::int64_t file_id { 0 };
        std::uint64_t last_use { 0 };
    };
    void save_block(open_bucket& bucket);
    void save(open_bucket& bucket);

    open_bucket& bucket_of(std::int64_t instant);
    // The bucket for an instant no bucket holds yet: its local day, narrowed to the room the
    // neighbouring buckets leave (the machine's zone may have changed since they were made).
    history_interval new_interval(std::int64_t instant);

    history_store_t& store;
    count_settings counting;
    std::vector<std::unique_ptr<open_bucket>> open;
    open_bucket* current { nullptr };
    std::uint64_t uses { 0 };
};

} // namespace logparser
