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

#include "stats/page_allocator.h"

namespace logparser {

// One visit. A log holds about as many visits as client addresses, so the record is kept small
// (40 bytes): the last request and the entry page's instant as seconds after the first, the
// counts in 32 bits, the entry page as the path's kept copy and its length. A visit whose span
// or counts do not fit is refused (std::length_error), never cut short.
struct visit_t {
    std::int64_t start { 0 }; // instant of the first request, seconds since 1970 UTC
private:
    const char* entry_text { nullptr };

public:
    int start_date { 0 }; // YYYYMMDD of the first request as the log wrote it
    std::uint32_t requests { 0 };
    std::uint32_t pages { 0 }; // requests of pages, not of static files

    // The instant of the last request.
    std::int64_t end() const noexcept { return start + length; }
    // The first page of the visit (empty when it requested none; of pages requested in the same
    // second, the one whose path sorts first) and its instant. The text is the caller's kept copy.
    std::string_view entry_page() const noexcept { return { entry_text, entry_length }; }
    std::int64_t entry_time() const noexcept { return start + entry_delay; }

    // Sets the first and last instants and the entry page's instant, none before `start`.
    void set_times(std::int64_t first, std::int64_t last, std::int64_t entry);
    void set_entry_page(std::string_view page);
    // Adds to the counts.
    void add_requests(std::uint64_t count);
    void add_pages(std::uint64_t count);

private:
    std::uint32_t entry_length { 0 };
    std::uint32_t length { 0 }; // seconds from the first request to the last
    std::uint32_t entry_delay { 0 }; // seconds from the first request to the entry page
};
static_assert(sizeof(visit_t) == 40);

// One request as the counter sees it. `page` is the page's path, empty for a static file; it
// must stay valid as long as the counter (the caller keeps its paths in an arena).
struct visit_request {
    std::uint64_t visitor { 0 }; // a hash of the client address and the agent
    std::int64_t instant { 0 };
    int date { 0 }; // YYYYMMDD as the log wrote it
    std::string_view page;
};

// Visits that no request can join any more, kept only as the sums a report reads: how many,
// their pages, how many began on each date and how many entered at each page. The history store
// keeps the visits inside a long closed period so, so that reading the period back costs the same
// whatever its number of visits.
struct visit_sums {
    std::uint64_t visits { 0 };
    std::uint64_t pages { 0 };
    std::unordered_map<int, std::uint64_t> by_start_date; // YYYYMMDD as the log wrote it
    std::unordered_map<std::string_view, std::uint64_t> by_entry_page; // visits that requested a page

    void add(const visit_t& visit);
    void add(const visit_sums& other);
};

class visit_counter_t {
public:
    // `gap_seconds`: the longest pause inside one visit.
    explicit visit_counter_t(std::int64_t gap_seconds);

    void add(const visit_request& request);
    // Adds another counter's visits (same gap); the other counter is left empty.
    void merge(visit_counter_t&& other);

    // The visits still kept whole (not those only summed: see settle()).
    template <class Visit> void for_each(Visit visit) const
    {
        for_each_visitor([&](std::uint64_t, const visit_t& span) { visit(span); });
    }
    // Every visit, those kept whole and those only summed.
    std::uint64_t visit_count() const noexcept;
    // The pages of every visit; every visit by the date it began; every visit that requested a
    // page by its entry page.
    std::uint64_t page_count() const;
    std::unordered_map<int, std::uint64_t> visits_by_start_date() const;
    std::unordered_map<std::string_view, std::uint64_t> visits_by_entry_page() const;
    std::int64_t gap() const noexcept { return gap_seconds; }

    // Calls `visit(visitor, span)` for each visit: with add_span(), how a counter is kept and
    // read back whole (the history store keeps a day's visits so).
    template <class Visit> void for_each_visitor(Visit visit) const
    {
        for (auto const& slot : slots) {
            if (slot.spans == no_spans)
                continue;
            if (slot.spans & several_spans)
                for (auto const& span : several[slot.spans & ~several_spans])
                    visit(slot.visitor(), span);
            else
                visit(slot.visitor(), single(slot.spans));
        }
    }
    // Adds one visit of `visitor`, joined with the visits it comes within a gap of.
    void add_span(std::uint64_t visitor, const visit_t& span);

    // Keeps the visits for which `closed(span)` holds only as sums (the caller knows that no
    // request still to come can join them); the others stay whole.
    template <class Closed> void settle(Closed closed)
    {
        visit_counter_t open(gap_seconds);
        for_each_visitor([&](std::uint64_t visitor, const visit_t& span) {
            if (closed(span))
                settled.add(span);
            else
                open.add_span(visitor, span);
        });
        open.settled = std::move(settled);
        *this = std::move(open);
    }
    // The visits kept only as sums, and adding such sums (the history store's counts of a period).
    const visit_sums& sums() const noexcept { return settled; }
    void add_sums(const visit_sums& sums) { settled.add(sums); }

private:
    // Most visitors make one visit: their span lies among the single spans, with no allocation of
    // its own. A visitor's second visit moves its spans into a list of their own in `several`
    // (leaving its single span unused).
    static constexpr std::uint32_t several_spans = 0x8000'0000;
    static constexpr std::uint32_t no_spans = 0xFFFF'FFFF; // an empty slot
    // 12 bytes: the visitor's hash as two halves, so that no padding follows `spans`.
    struct slot_t {
        std::uint32_t visitor_low { 0 };
        std::uint32_t visitor_high { 0 };
        std::uint32_t spans { no_spans }; // index of a single span, or several_spans | index into several

        std::uint64_t visitor() const noexcept { return std::uint64_t { visitor_high } << 32 | visitor_low; }
        void set_visitor(std::uint64_t visitor) noexcept
        {
            visitor_low = static_cast<std::uint32_t>(visitor);
            visitor_high = static_cast<std::uint32_t>(visitor >> 32);
        }
    };
    static_assert(sizeof(slot_t) == 12);

    // The visitor's slot, made (with `spans` still no_spans) when it has none.
    slot_t& find_or_add(std::uint64_t visitor);
    // Adds `span` to the visits of the visitor of `slot`, which has some.
    void add_to(slot_t& slot, const visit_t& span);
    // Makes the table big enough for `visitors` at most three quarters full.
    void grow(std::size_t visitors);
    // Puts `span` among `spans` (sorted by start, each more than a gap apart), joining it with
    // the spans it comes within a gap of.
    void place(std::vector<visit_t>& spans, const visit_t& span) const;

    std::int64_t gap_seconds;
    // Open addressing, at most three quarters full; visitors are already well-mixed hashes, so probes stay short.
    std::vector<slot_t, page_allocator<slot_t>> slots;
    std::size_t used { 0 };
    // The single spans, in blocks made at their full size, so that growing copies nothing.
    static constexpr std::uint32_t block_spans = 1024;
    visit_t& single(std::uint32_t index) { return blocks[index / block_spans][index % block_spans]; }
    const visit_t& single(std::uint32_t index) const { return blocks[index / block_spans][index % block_spans]; }
    using span_block = std::vector<visit_t, page_allocator<visit_t>>;
    std::vector<span_block> blocks;
    std::uint32_t single_count { 0 };
    std::vector<std::vector<visit_t>> several;
    visit_sums settled;
};

} // namespace logparser
