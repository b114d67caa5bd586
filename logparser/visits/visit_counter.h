// Visits: one visitor's requests with no gap between two of them longer than the visit gap form
// one visit. Requests may come in any order (several files, several workers, rotated logs read
// newest first), so each visitor keeps its visits as disjoint time spans and a request joins,
// extends or bridges them; counters filled by different workers merge into the same visits that
// one counter would have made from all the requests.
#pragma once

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace logparser {

struct visit_t {
    std::int64_t start { 0 }; // instant of the first request, seconds since 1970 UTC
    std::int64_t end { 0 }; // instant of the last request
    int start_date { 0 }; // YYYYMMDD of the first request as the log wrote it
    std::uint64_t requests { 0 };
    std::uint64_t pages { 0 }; // requests of pages, not of static files
    // The first page of the visit (empty when it requested none; of pages requested in the same
    // second, the one whose path sorts first) and its instant.
    std::string_view entry_page;
    std::int64_t entry_time { 0 };
};

// One request as the counter sees it. `page` is the page's path, empty for a static file; it
// must stay valid as long as the counter (the caller keeps its paths in an arena).
struct visit_request {
    std::uint64_t visitor { 0 }; // a hash of the client address and the agent
    std::int64_t instant { 0 };
    int date { 0 }; // YYYYMMDD as the log wrote it
    std::string_view page;
};

class visit_counter_t {
public:
    // `gap_seconds`: the longest pause inside one visit.
    explicit visit_counter_t(std::int64_t gap_seconds);

    void add(const visit_request& request);
    // Adds another counter's visits (same gap); the other counter is left empty.
    void merge(visit_counter_t&& other);

    template <class Visit> void for_each(Visit visit) const
    {
        for (auto const& [visitor, spans] : visitors)
            for (auto const& span : spans)
                visit(span);
    }
    std::uint64_t visit_count() const noexcept;
    std::int64_t gap() const noexcept { return gap_seconds; }

private:
    // Puts `span` among `spans` (sorted by start, each more than a gap apart), joining it with
    // the spans it comes within a gap of.
    void place(std::vector<visit_t>& spans, const visit_t& span) const;

    std::int64_t gap_seconds;
    std::unordered_map<std::uint64_t, std::vector<visit_t>> visitors;
};

} // namespace logparser
