#include "visits/visit_counter.h"

#include <algorithm>

namespace logparser {

namespace {

// Joins `from` into `into`; the two lie within a gap of each other. Of two pages requested at the
// same second, the one whose path sorts first is the entry page: workers read the logs in no
// fixed order, so the order of the lines cannot decide.
void join(visit_t& into, const visit_t& from)
{
    if (from.start < into.start) {
        into.start = from.start;
        into.start_date = from.start_date;
    }
    into.end = std::max(into.end, from.end);
    into.requests += from.requests;
    into.pages += from.pages;
    if (!from.entry_page.empty()
        && (into.entry_page.empty() || from.entry_time < into.entry_time
            || (from.entry_time == into.entry_time && from.entry_page < into.entry_page))) {
        into.entry_page = from.entry_page;
        into.entry_time = from.entry_time;
    }
}

} // namespace

visit_counter_t::visit_counter_t(std::int64_t gap_seconds)
    : gap_seconds(gap_seconds)
{
}

void visit_counter_t::place(std::vector<visit_t>& spans, const visit_t& span) const
{
    // The common case: the visitor's latest request so far.
    if (!spans.empty() && span.start >= spans.back().start) {
        visit_t& last = spans.back();
        if (span.start - last.end <= gap_seconds)
            join(last, span);
        else
            spans.push_back(span);
        return;
    }
    // The first span that does not end more than a gap before this one starts.
    auto first = std::lower_bound(spans.begin(), spans.end(), span,
        [&](const visit_t& existing, const visit_t& added) { return existing.end + gap_seconds < added.start; });
    if (first == spans.end() || first->start - gap_seconds > span.end) {
        spans.insert(first, span);
        return;
    }
    // Join every span it reaches; a longer span may bridge several.
    visit_t joined = span;
    auto last = first;
    while (last != spans.end() && last->start - gap_seconds <= joined.end) {
        visit_t earlier = *last;
        join(earlier, joined);
        joined = earlier;
        ++last;
    }
    *first = joined;
    spans.erase(first + 1, last);
}

void visit_counter_t::add(const visit_request& request)
{
    visit_t span;
    span.start = span.end = request.instant;
    span.start_date = request.date;
    span.requests = 1;
    if (!request.page.empty()) {
        span.pages = 1;
        span.entry_page = request.page;
        span.entry_time = request.instant;
    }
    place(visitors[request.visitor], span);
}

void visit_counter_t::merge(visit_counter_t&& other)
{
    for (auto& [visitor, spans] : other.visitors) {
        auto& mine = visitors[visitor];
        for (auto const& span : spans)
            place(mine, span);
    }
    other.visitors.clear();
}

std::uint64_t visit_counter_t::visit_count() const noexcept
{
    std::uint64_t count = 0;
    for (auto const& [visitor, spans] : visitors)
        count += spans.size();
    return count;
}

} // namespace logparser
