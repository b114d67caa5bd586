/*
 * The counter keeps an open-addressed table of visitor slots, and each slot points either at one
 * span in fixed-size blocks or at a list in `several` sorted by start. add() turns a request into
 * a span of zero length, and add_span() routes it: a new visitor takes the next single place,
 * while a known one goes through add_to(), which joins the single span or moves both spans into a
 * list. place() keeps those lists sorted and apart, and merge() hands the smaller counter's blocks
 * over and re-adds its slots. The readers add the settled sums to a walk of the kept spans.
 */
#include "visits/visit_counter.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace logparser {

namespace {

// Gives `instant - first` in 32 bits, for example first 100 and instant 160 give 60; an instant
// before `first` or too far after it throws std::length_error instead of wrapping.
std::uint32_t seconds_after(std::int64_t first, std::int64_t instant)
{
    if (instant < first || instant - first > std::int64_t { UINT32_MAX })
        throw std::length_error("a visit lasting more than 136 years cannot be counted");
    return static_cast<std::uint32_t>(instant - first);
}

void add_count(std::uint32_t& into, std::uint64_t more)
{
    // `UINT32_MAX - into` cannot wrap, so the test is exact. For example, into UINT32_MAX - 1 and
    // more 2 throws, and `into` is left unchanged.
    if (more > UINT32_MAX - into)
        throw std::length_error("a visit of more than 4,294,967,295 requests cannot be counted");
    into += static_cast<std::uint32_t>(more);
}

// Joins `from` into `into`; the two lie within a gap of each other. Of two pages requested at the
// same second, the one whose path sorts first is the entry page: workers read the logs in no
// fixed order.
void join(visit_t& into, const visit_t& from)
{
    // The earlier start wins and brings its date along; on equal starts `into` keeps its own date.
    std::int64_t start = into.start;
    if (from.start < start) {
        start = from.start;
        into.start_date = from.start_date;
    }
    std::int64_t end = std::max(into.end(), from.end());
    std::int64_t entry_time = into.entry_time();
    // `from`'s entry page replaces ours when we have none, when it came earlier, or when it came
    // in the same second with a path that sorts first: entries "/b" and "/a", both at second 10,
    // give "/a".
    if (!from.entry_page().empty()
        && (into.entry_page().empty() || from.entry_time() < entry_time
            || (from.entry_time() == entry_time && from.entry_page() < into.entry_page()))) {
        into.set_entry_page(from.entry_page());
        entry_time = from.entry_time();
    }
    // With no entry page the entry instant is the start, so entry_delay stays 0.
    into.set_times(start, end, into.entry_page().empty() ? start : entry_time);
    into.add_requests(from.requests);
    into.add_pages(from.pages);
}

} // namespace

// Both deltas are computed before any field is written, so a std::length_error leaves the visit as
// it was.
void visit_t::set_times(std::int64_t first, std::int64_t last, std::int64_t entry)
{
    std::uint32_t new_length = seconds_after(first, last);
    std::uint32_t new_delay = seconds_after(first, entry);
    start = first;
    length = new_length;
    entry_delay = new_delay;
}

// Only the pointer and length are kept, so the text must outlive the visit; an empty view gives an
// empty entry_page().
void visit_t::set_entry_page(std::string_view page)
{
    if (page.size() > UINT32_MAX)
        throw std::length_error("an entry page longer than 4 GB cannot be counted");
    entry_text = page.data();
    entry_length = static_cast<std::uint32_t>(page.size());
}

void visit_t::add_requests(std::uint64_t count)
{
    add_count(requests, count);
}

void visit_t::add_pages(std::uint64_t count)
{
    add_count(pages, count);
}

// A visit with no entry page counts towards `visits` but adds no key to by_entry_page.
void visit_sums::add(const visit_t& visit)
{
    ++visits;
    pages += visit.pages;
    ++by_start_date[visit.start_date];
    if (!visit.entry_page().empty())
        ++by_entry_page[visit.entry_page()];
}

// Adds the other sums key by key; a date or page this side lacks starts at zero.
void visit_sums::add(const visit_sums& other)
{
    visits += other.visits;
    pages += other.pages;
    for (auto const& [date, count] : other.by_start_date)
        by_start_date[date] += count;
    for (auto const& [page, count] : other.by_entry_page)
        by_entry_page[page] += count;
}

// The slot table starts empty; the first find_or_add() grows it to 1024 slots.
visit_counter_t::visit_counter_t(std::int64_t gap_seconds)
    : gap_seconds(gap_seconds)
{
}

void visit_counter_t::place(std::vector<visit_t>& spans, const visit_t& span) const
{
    // The common case: the visitor's latest request so far.
    if (!spans.empty() && span.start >= spans.back().start) {
        // Every earlier span ends more than a gap before the last one starts, and so before this
        // span does, so only the last span can join it.
        visit_t& last = spans.back();
        // Gap 1800: a last span ending at 1000 and a span starting at 2500 are 1500 apart, so they
        // join.
        if (span.start - last.end() <= gap_seconds)
            join(last, span);
        else
            spans.push_back(span);
        return;
    }
    // The first span that does not end more than a gap before this one starts.
    auto first = std::lower_bound(spans.begin(), spans.end(), span,
        [&](const visit_t& existing, const visit_t& added) { return existing.end() + gap_seconds < added.start; });
    // Spans are sorted and disjoint, so their ends rise and the predicate above splits them
    // cleanly. If the first span that might touch lies more than a gap after this span ends,
    // nothing joins, and the insert keeps the order.
    if (first == spans.end() || first->start - gap_seconds > span.end()) {
        spans.insert(first, span);
        return;
    }
    // Join every span it reaches; a longer span may bridge several.
    visit_t joined = span;
    auto last = first;
    // Gap 1800, spans [0,100] and [2000,2100], new span [1000,1000]: the first join gives
    // [0,1000], whose end comes within a gap of 2000, so the second join gives [0,2100].
    while (last != spans.end() && last->start - gap_seconds <= joined.end()) {
        visit_t earlier = *last;
        join(earlier, joined);
        joined = earlier;
        ++last;
    }
    *first = joined;
    // The joined span takes the first place and the spans it swallowed are erased, keeping the
    // list sorted.
    spans.erase(first + 1, last);
}

// A static file counts as a request but neither as a page nor as an entry page.
void visit_counter_t::add(const visit_request& request)
{
    visit_t span;
    span.start = request.instant;
    span.start_date = request.date;
    span.requests = 1;
    if (!request.page.empty()) {
        span.pages = 1;
        span.set_entry_page(request.page);
    }
    add_span(request.visitor, span);
}

void visit_counter_t::add_span(std::uint64_t visitor, const visit_t& span)
{
    slot_t& slot = find_or_add(visitor);
    // find_or_add() leaves a new visitor's slot at no_spans.
    if (slot.spans == no_spans) {
        // A single index must stay below several_spans so that its top bit never reads as a list
        // tag.
        if (single_count >= several_spans)
            throw std::length_error("too many visitors to count their visits");
        // A new block is made whenever the index crosses a multiple of 1024: index 1024 opens
        // blocks[1] and lives at blocks[1][0].
        if (single_count % block_spans == 0)
            blocks.emplace_back(block_spans);
        slot.spans = single_count++;
        single(slot.spans) = span;
        return;
    }
    add_to(slot, span);
}

void visit_counter_t::add_to(slot_t& slot, const visit_t& span)
{
    if (slot.spans & several_spans) {
        place(several[slot.spans & ~several_spans], span);
        return;
    }
    visit_t& one = single(slot.spans);
    // The spans join when each lies within a gap of the other: with gap 1800, [100,200] and a span
    // at 1900 join, since 200 + 1800 ≥ 1900.
    if (one.end() + gap_seconds >= span.start && one.start - gap_seconds <= span.end()) {
        join(one, span);
        return;
    }
    // A second visit: the two spans, in order, get a list of their own.
    if (several.size() >= no_spans - several_spans)
        throw std::length_error("too many visitors to count their visits");
    // The two spans did not come within a gap of each other, so in start order they already meet
    // place()'s rule.
    several.push_back(
        one.start <= span.start ? std::vector<visit_t> { one, span } : std::vector<visit_t> { span, one });
    // The single place is not reused, since single_count never goes back.
    one = visit_t {};
    slot.spans = several_spans | static_cast<std::uint32_t>(several.size() - 1);
}

visit_counter_t::slot_t& visit_counter_t::find_or_add(std::uint64_t visitor)
{
    // Growing before the probe keeps the table at most three quarters full, so the probe always
    // finds an empty slot. The test counts the visitor even when it is already present.
    if ((used + 1) * 4 > slots.size() * 3)
        grow(used + 1);
    std::size_t mask = slots.size() - 1;
    // Linear probing with no deletions: a visitor's slot never lies beyond an empty slot on its
    // probe path, so the first empty slot proves it is absent.
    for (std::size_t i = static_cast<std::size_t>(visitor ^ (visitor >> 29)) & mask;; i = (i + 1) & mask) {
        if (slots[i].spans == no_spans) {
            slots[i].set_visitor(visitor);
            ++used;
            return slots[i];
        }
        if (slots[i].visitor() == visitor)
            return slots[i];
    }
}

void visit_counter_t::grow(std::size_t visitors)
{
    // At 1024 slots, adding visitor 769 fails the test (769 × 4 > 3072) and grows the table to
    // 2048.
    std::size_t size = slots.empty() ? 1024 : slots.size() * 2;
    while (visitors * 4 > size * 3)
        size *= 2;
    decltype(slots) bigger(size);
    std::size_t mask = bigger.size() - 1;
    // Slots move with their span indices unchanged, so blocks and lists stay where they are.
    for (auto const& slot : slots) {
        if (slot.spans == no_spans)
            continue;
        std::uint64_t visitor = slot.visitor();
        std::size_t i = static_cast<std::size_t>(visitor ^ (visitor >> 29)) & mask;
        while (bigger[i].spans != no_spans)
            i = (i + 1) & mask;
        bigger[i] = slot;
    }
    slots.swap(bigger);
}

void visit_counter_t::merge(visit_counter_t&& other)
{
    // The larger counter takes in the smaller one's visits. The smaller one's single spans stay
    // where they are: its blocks join ours, their places shifted past our blocks, so that no span
    // is copied and the merge needs no memory for them; only a visitor both counters know has its
    // two spans joined (the smaller one's then lies unused). The smaller one's slot table is
    // noted as a list and freed before ours grows.
    if (other.used > used)
        std::swap(*this, other);
    // Their single index i becomes base + i. With our 1500 singles in 2 blocks, base is 2048, so
    // their index 5 becomes 2053; our places 1500 to 2047 stay unused.
    std::size_t base = blocks.size() * block_spans;
    // The check comes before anything moves, so a failure leaves both counters whole.
    if (base + other.single_count >= several_spans)
        throw std::length_error("too many visitors to count their visits");
    std::vector<slot_t> theirs;
    theirs.reserve(other.used);
    for (auto const& slot : other.slots)
        if (slot.spans != no_spans)
            theirs.push_back(slot);
    // Swapping with an empty vector frees the table's memory, which clear() would keep.
    decltype(other.slots)().swap(other.slots);
    for (auto& block : other.blocks)
        blocks.push_back(std::move(block));
    // When they had no singles, ours keep filling our last block.
    if (other.single_count > 0)
        single_count = static_cast<std::uint32_t>(base + other.single_count);
    for (auto const& poured : theirs) {
        std::uint64_t visitor = poured.visitor();
        std::uint32_t spans = poured.spans;
        if (spans & several_spans) {
            auto& list = other.several[spans & ~several_spans];
            // Each listed span goes through add_span() and joins whatever visits we already hold
            // for that visitor.
            for (auto const& span : list)
                add_span(visitor, span);
            std::vector<visit_t>().swap(list);
            continue;
        }
        auto place = static_cast<std::uint32_t>(base + spans);
        slot_t& slot = find_or_add(visitor);
        // A visitor we lack simply points at the moved place; one we know has the span taken out,
        // cleared and joined through add_to().
        if (slot.spans == no_spans) {
            slot.spans = place;
        } else {
            visit_t span = single(place);
            single(place) = visit_t {};
            add_to(slot, span);
        }
    }
    settled.add(other.settled);
    // After the swap `other` may hold this object's former contents, but either way it ends as an
    // empty counter with the same gap.
    other = visit_counter_t(other.gap_seconds);
}

std::uint64_t visit_counter_t::page_count() const
{
    // Settled visits count through the sums, kept ones through the walk, so each visit counts
    // once.
    std::uint64_t pages = settled.pages;
    for_each([&](const visit_t& visit) { pages += visit.pages; });
    return pages;
}

std::unordered_map<int, std::uint64_t> visit_counter_t::visits_by_start_date() const
{
    auto counted = settled.by_start_date;
    for_each([&](const visit_t& visit) { ++counted[visit.start_date]; });
    return counted;
}

std::unordered_map<std::string_view, std::uint64_t> visit_counter_t::visits_by_entry_page() const
{
    // Keys are views of the callers' kept paths, as in the visits.
    auto counted = settled.by_entry_page;
    for_each([&](const visit_t& visit) {
        if (!visit.entry_page().empty())
            ++counted[visit.entry_page()];
    });
    return counted;
}

std::uint64_t visit_counter_t::visit_count() const noexcept
{
    std::uint64_t count = settled.visits;
    // The count needs no walk over spans: a list counts its length and a single span counts one.
    for (auto const& slot : slots)
        if (slot.spans != no_spans)
            count += slot.spans & several_spans ? several[slot.spans & ~several_spans].size() : 1;
    return count;
}

} // namespace logparser
