/*
 * Turns an aggregates object into a versioned byte string and adds such bytes back into another
 * object. encode writes a header (layout, visit gap, the two probe hashes, classifier
 * fingerprint), then the totals and the earliest and latest times, the agents with their verdicts,
 * days, hours, used status codes, paths with their 404 counts, hosts, referrers and sites, and
 * last the visits. add_encoded reads the same fields in the same order, so a change to one must be
 * made in the other as well. counted_with and span read only the header and the totals. settle and
 * encode use the same two tests (holds_whole_date, is_closed_visit), so what settle keeps only
 * summed is what encode would sum.
 */
#include "stats/aggregates_codec.h"

#include "formats/civil_time.h"
#include "stats/byte_coding.h"

#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace logparser {

namespace {

// Raised whenever the layout below changes; counts of another layout are counted again.
constexpr unsigned char layout_version = 4;

void write_time(byte_writer& out, const log_time& value)
{
    // The offset and the leap flag share one number, offset × 2 plus the flag: +60 minutes with a
    // leap second gives 121.
    out.signed_number(value.local_seconds);
    out.signed_number(std::int64_t { value.offset_minutes } * 2 + (value.leap_second ? 1 : 0));
}

log_time read_time(byte_reader& in)
{
    log_time value;
    value.local_seconds = in.signed_number();
    std::int64_t offset = in.signed_number();
    // The arithmetic shift also restores negative offsets: −300 minutes with a leap second was
    // written as −599, and −599 >> 1 is −300 while −599 & 1 is 1.
    value.offset_minutes = static_cast<std::int32_t>(offset >> 1);
    value.leap_second = (offset & 1) != 0;
    return value;
}

void write_counts(byte_writer& out, const hits_bytes& value)
{
    out.number(value.hits);
    out.number(value.bytes);
}

hits_bytes read_counts(byte_reader& in)
{
    hits_bytes value;
    value.hits = in.number();
    value.bytes = in.number();
    return value;
}

// The hashes a person's request gets for its day's visitors and for its visits: kept counts with
// other hashes (another version of the counting code) cannot be merged with new ones.
struct hash_probe {
    std::uint64_t visitor { 0 };
    std::uint64_t visit { 0 };
};

const hash_probe& current_probe()
{
    // Computed once, on first use, by counting one fixed line through add() with no classifier.
    // The set of that line's day then holds exactly one hash, and the visits hold exactly one
    // visitor, so each for_each below sets its value once. These values change whenever the
    // hashing of visitors or visits changes.
    static const hash_probe probe = [] {
        aggregates_t counts; // no classifier: every agent is a person
        log_line line;
        line.host = "192.0.2.1";
        line.agent = "probe/1.0";
        line.path = "/";
        line.status = 200;
        counts.add(line);
        hash_probe values;
        counts.days.begin()->second.visitors.for_each([&](std::uint64_t value) { values.visitor = value; });
        counts.visits.for_each_visitor([&](std::uint64_t visitor, const visit_t&) { values.visit = visitor; });
        return values;
    }();
    return probe;
}

bool is_robot(const agent_stats& agent)
{
    return agent.verdict && agent.verdict->robot;
}

// Whether every request a log can write on the date `key` (YYYYMMDD) lies inside `closed`: a
// log's offset from UTC is less than a day, so they lie within a day of the date's own 24 hours.
bool holds_whole_date(const closed_interval& closed, int key)
{
    // The date's midnight in seconds: key / 10000 is the year, key / 100 % 100 the month and key %
    // 100 the day.
    std::int64_t midnight = days_from_civil(key / 10000, key / 100 % 100, key % 100) * 86400;
    // The date's own 24 hours are widened by a full day on each side, which covers any local
    // offset smaller than a day.
    return closed.start <= midnight - 86400 && midnight + 2 * 86400 <= closed.end;
}

// Whether no request outside `closed` can join `visit`: it begins and ends more than a visit
// gap inside it.
bool is_closed_visit(const closed_interval& closed, const visit_t& visit, std::int64_t gap)
{
    // With a gap of 1800 and closed = [0, 86400), a visit from 1800 to 84599 is closed. One
    // starting at 1799 is not, since a request at −1 could still join it.
    return visit.start - gap >= closed.start && visit.end() + gap < closed.end;
}

template <class Value> void earliest_latest(Value& target, bool fresh, const log_time& last)
{
    // `fresh` means the target had no hits before, so its `last` holds nothing to compare with.
    if (fresh || target.last.before(last))
        target.last = last;
}

} // namespace

std::string aggregates_codec::encode(const aggregates_t& counts, std::optional<closed_interval> closed)
{
    byte_writer out;
    // counted_with and span skip exactly these header fields by reading them in this order, so
    // their order must not change.
    out.byte(layout_version);
    out.signed_number(counts.counting.visit_gap_seconds);
    out.fixed(current_probe().visitor);
    out.fixed(current_probe().visit);
    // 0 when the counts were made without a classifier.
    out.fixed(counts.counting.agents ? counts.counting.agents->fingerprint() : 0);

    // The totals and the earliest and latest request first: they tell which instants the counts
    // cover without reading the rest.
    for (std::uint64_t total :
        { counts.requests, counts.bytes, counts.failed, counts.recovered, counts.robot_requests, counts.robot_bytes })
        out.number(total);
    // Written even when there are no requests; span and add_encoded then ignore them.
    write_time(out, counts.first);
    write_time(out, counts.last);

    // Then the agents: their verdicts decide whether the rest may be read at all.
    out.number(counts.agents.size());
    counts.agents.for_each([&](std::string_view key, const agent_stats& agent) {
        out.text(key);
        out.number(agent.hits);
        out.number(agent.bytes);
        write_time(out, agent.last);
        // A verdict-less agent is written as a person with three empty texts.
        out.byte(is_robot(agent) ? 1 : 0);
        if (agent.verdict) {
            out.text(agent.verdict->browser);
            out.text(agent.verdict->system);
            out.text(agent.verdict->robot_name);
        } else {
            out.text({});
            out.text({});
            out.text({});
        }
    });

    out.number(counts.days.size());
    for (auto const& [key, day] : counts.days) {
        out.number(static_cast<std::uint64_t>(key));
        out.number(day.hits);
        out.number(day.bytes);
        out.number(day.robot_hits);
        // When the closed interval covers the whole date, its visitor hashes are written only as a
        // count: the reader adds it to settled_visitors and then reads zero hashes.
        if (closed && holds_whole_date(*closed, key)) {
            out.number(day.visitor_count());
            out.number(0);
        } else {
            out.number(day.settled_visitors);
            out.number(day.visitors.size());
            day.visitors.for_each([&](std::uint64_t visitor) { out.fixed(visitor); });
        }
    }
    for (auto const& hour : counts.hours)
        write_counts(out, hour);
    // Only codes with hits are written, each with its number. With only 200 and 404 used, this
    // writes 2, then 200 and its counts, then 404 and its counts.
    std::size_t statuses = 0;
    for (auto const& status : counts.statuses)
        statuses += status.hits > 0;
    out.number(statuses);
    for (std::size_t code = 0; code < counts.statuses.size(); ++code)
        if (counts.statuses[code].hits > 0) {
            out.number(code);
            write_counts(out, counts.statuses[code]);
        }

    // Visits name their entry page by its place among the paths.
    std::unordered_map<std::string_view, std::uint64_t> path_index;
    out.number(counts.paths.size());
    counts.paths.for_each([&](std::string_view key, const path_stats& path) {
        // Each path gets its place in write order. Visits refer to their entry page by this place
        // plus one, so that 0 can mean "no entry page".
        path_index.emplace(key, path_index.size());
        out.text(key);
        out.number(path.hits);
        out.number(path.bytes);
        // The 404 counts travel with their path, so the reader rebuilds not_found from the paths.
        // The lookup is skipped when no 404 was counted.
        const hits_bytes* missing = counts.not_found.size() ? counts.not_found.find(key, text_hash(key)) : nullptr;
        write_counts(out, missing ? *missing : hits_bytes {});
        out.byte(path.is_page ? 1 : 0);
    });
    out.number(counts.hosts.size());
    counts.hosts.for_each([&](std::string_view key, const host_stats& host) {
        out.text(key);
        out.number(host.hits);
        out.number(host.bytes);
        out.number(host.people_hits);
        out.number(host.people_bytes);
    });
    // Referrers and sites share one format, and the reader handles them in this same order.
    for (auto* table : { &counts.referrers, &counts.sites }) {
        out.number(table->size());
        table->for_each([&](std::string_view key, const hits_bytes& value) {
            out.text(key);
            write_counts(out, value);
        });
    }

    // A visit no request outside the closed interval can reach (it begins and ends more than a
    // gap inside it) is only summed; the others are kept whole, to be joined by later requests.
    visit_sums settled = counts.visits.sums();
    std::vector<std::pair<std::uint64_t, const visit_t*>> open;
    std::int64_t gap = counts.counting.visit_gap_seconds;
    counts.visits.for_each_visitor([&](std::uint64_t visitor, const visit_t& visit) {
        if (closed && is_closed_visit(*closed, visit, gap))
            settled.add(visit);
        else
            open.emplace_back(visitor, &visit);
    });
    auto page_place = [&](std::string_view page) {
        auto found = path_index.find(page);
        return found == path_index.end() ? 0 : found->second + 1;
    };
    out.number(open.size());
    for (auto const& [visitor, visit] : open) {
        out.fixed(visitor);
        out.signed_number(visit->start);
        // The end is kept as a length from the start, so it is never negative.
        out.number(static_cast<std::uint64_t>(visit->end() - visit->start));
        out.number(static_cast<std::uint64_t>(visit->start_date));
        out.number(visit->requests);
        out.number(visit->pages);
        // 0 marks a visit with no entry page; only a visit that has one gets its entry time,
        // written as an offset from the start.
        if (visit->entry_page().empty()) {
            out.number(0);
        } else {
            out.number(page_place(visit->entry_page()));
            out.signed_number(visit->entry_time() - visit->start);
        }
    }
    out.number(settled.visits);
    out.number(settled.pages);
    out.number(settled.by_start_date.size());
    for (auto const& [date, visits] : settled.by_start_date) {
        out.number(static_cast<std::uint64_t>(date));
        out.number(visits);
    }
    out.number(settled.by_entry_page.size());
    for (auto const& [page, visits] : settled.by_entry_page) {
        out.number(page_place(page));
        out.number(visits);
    }
    return std::move(out.out);
}

void aggregates_codec::settle(aggregates_t& counts, const closed_interval& closed)
{
    // Settles a date's visitor hashes into a plain count and frees its set. Dates whose set is
    // already empty are skipped.
    for (auto& [key, day] : counts.days)
        if (day.visitors.size() > 0 && holds_whole_date(closed, key)) {
            day.settled_visitors += day.visitors.size();
            day.visitors = hash_set64_t();
        }
    std::int64_t gap = counts.counting.visit_gap_seconds;
    // The visits settle by the same test that encode applies.
    counts.visits.settle([&](const visit_t& visit) { return is_closed_visit(closed, visit, gap); });
}

std::uint64_t aggregates_codec::counted_with(std::string_view bytes)
{
    byte_reader in(bytes);
    // Counts made without a classifier also give 0, just like counts of another layout.
    if (in.byte() != layout_version)
        return 0;
    // Skips the visit gap and the two probe hashes to reach the fingerprint.
    in.signed_number();
    in.fixed();
    in.fixed();
    return in.fixed();
}

std::optional<std::pair<std::int64_t, std::int64_t>> aggregates_codec::span(std::string_view bytes)
{
    byte_reader in(bytes);
    if (in.byte() != layout_version)
        return std::nullopt;
    in.signed_number();
    in.fixed();
    in.fixed();
    in.fixed();
    // The first of the six totals is the request count; the other five are skipped.
    std::uint64_t requests = in.number();
    for (int total = 1; total < 6; ++total)
        in.number();
    log_time first = read_time(in);
    log_time last = read_time(in);
    // The times are read before this check, because with no requests they hold nothing meaningful.
    if (requests == 0)
        return std::nullopt;
    return std::pair(first.instant(), last.instant());
}

bool aggregates_codec::add_encoded(std::string_view bytes, aggregates_t& into)
{
    byte_reader in(bytes);
    // Each refusal up to the end of the agent loop comes before `into` is touched, which is how a
    // false return leaves it unchanged.
    if (in.byte() != layout_version)
        return false;
    if (in.signed_number() != into.counting.visit_gap_seconds)
        return false;
    if (in.fixed() != current_probe().visitor || in.fixed() != current_probe().visit)
        return false;
    // Counted with a classifier made from the same files: the kept verdicts are this run's, and
    // no agent needs telling again. Else every agent is told by this run's classifier, and a
    // different verdict on any of them means the counts were made under another robot list or
    // database.
    shared_classifier_t* classifier = into.counting.agents;
    std::uint64_t counted_with = in.fixed();
    // The totals and times are only held here until every agent's verdict has been checked.
    std::uint64_t totals[6];
    for (auto& total : totals)
        total = in.number();
    log_time first = read_time(in);
    log_time last = read_time(in);
    bool same_classifier = classifier && counted_with == classifier->fingerprint();
    struct kept_agent {
        std::string_view key;
        agent_stats stats;
    };
    // The agents are first read into this vector, so that a verdict mismatch can still return
    // false before any table changes.
    std::vector<kept_agent> agents(in.entries());
    for (auto& agent : agents) {
        agent.key = in.text();
        agent.stats.hits = in.number();
        agent.stats.bytes = in.number();
        agent.stats.last = read_time(in);
        bool robot = in.byte() != 0;
        agent_class kept;
        kept.browser = in.text();
        kept.system = in.text();
        kept.robot_name = in.text();
        kept.robot = robot;
        // An agent met in counts added before has this run's verdict already.
        const agent_stats* known = into.agents.find(agent.key, text_hash(agent.key));
        // Reusing the verdict already in `into` keeps one verdict per agent text, even across
        // several byte strings.
        if (known && known->verdict)
            agent.stats.verdict = known->verdict;
        else if (same_classifier)
            agent.stats.verdict = &classifier->remember(agent.key, std::move(kept));
        else if (classifier)
            agent.stats.verdict = &classifier->classify(agent.key);
        // A classifier that disagrees, or no classifier at all (a null verdict counts as a person)
        // facing a kept robot, refuses the counts. For example, kept robot 1 with a person verdict
        // now.
        if (robot != is_robot(agent.stats))
            return false;
    }
    // Each table is made big enough once for what it will hold (when `into` is empty, exactly).
    into.agents.reserve(into.agents.size() + agents.size());
    for (auto const& agent : agents) {
        auto& target = into.agents.find_or_add(agent.key, text_hash(agent.key), into.arena);
        // The agent is fresh if it only just entered `into`; earliest_latest then takes the kept
        // time as it is.
        bool fresh = target.hits == 0;
        target.hits += agent.stats.hits;
        target.bytes += agent.stats.bytes;
        if (!target.verdict)
            target.verdict = agent.stats.verdict;
        earliest_latest(target, fresh, agent.stats.last);
    }

    // Recorded before the totals are added, so that the first and last times of an empty `into`
    // are replaced outright.
    bool had_requests = into.requests > 0;
    into.requests += totals[0];
    into.bytes += totals[1];
    into.failed += totals[2];
    into.recovered += totals[3];
    into.robot_requests += totals[4];
    into.robot_bytes += totals[5];
    std::uint64_t requests = totals[0];
    if (requests > 0) {
        if (!had_requests || first.before(into.first))
            into.first = first;
        if (!had_requests || into.last.before(last))
            into.last = last;
    }

    for (std::size_t days = in.entries(); days > 0; --days) {
        // A date not yet in `into` is created by the map's operator[].
        auto& day = into.days[static_cast<int>(in.number())];
        day.hits += in.number();
        day.bytes += in.number();
        day.robot_hits += in.number();
        day.settled_visitors += in.number();
        // A visitor already in this day's set, from `into` or from other bytes, is counted only
        // once.
        for (std::size_t visitors = in.entries(); visitors > 0; --visitors)
            day.visitors.insert(in.fixed());
    }
    for (auto& hour : into.hours) {
        hits_bytes counts = read_counts(in);
        hour.hits += counts.hits;
        hour.bytes += counts.bytes;
    }
    for (std::size_t statuses = in.entries(); statuses > 0; --statuses) {
        std::uint64_t code = in.number();
        // Checked before indexing, since the status array has 1000 entries.
        if (code >= into.statuses.size())
            throw damaged_bytes("a kept status code is out of range");
        hits_bytes counts = read_counts(in);
        into.statuses[code].hits += counts.hits;
        into.statuses[code].bytes += counts.bytes;
    }

    // Paths are kept in write order so that a visit's place maps back to them. Each key is
    // `into`'s own arena copy, so entry pages never point into `bytes`, which may not outlive this
    // call.
    std::vector<std::string_view> paths(in.entries());
    into.paths.reserve(into.paths.size() + paths.size());
    for (auto& key : paths) {
        std::string_view text = in.text();
        auto slot = into.paths.find_or_add_slot(text, text_hash(text), into.arena);
        key = slot.key;
        slot.value.hits += in.number();
        slot.value.bytes += in.number();
        if (hits_bytes missing = read_counts(in); missing.hits || missing.bytes) {
            auto& target = into.not_found.find_or_add(slot.kept, slot.hash);
            target.hits += missing.hits;
            target.bytes += missing.bytes;
        }
        // The kept page flag replaces the one the path had in `into`.
        slot.value.is_page = in.byte() != 0;
    }
    for (std::size_t hosts = in.entries(); hosts > 0; --hosts) {
        std::string_view text = in.text();
        auto& host = into.hosts.find_or_add(text, text_hash(text), into.arena);
        host.hits += in.number();
        host.bytes += in.number();
        host.people_hits += in.number();
        host.people_bytes += in.number();
    }
    for (auto* table : { &into.referrers, &into.sites }) {
        std::size_t count = in.entries();
        table->reserve(table->size() + count);
        for (std::size_t entries = count; entries > 0; --entries) {
            std::string_view text = in.text();
            auto& target = table->find_or_add(text, text_hash(text), into.arena);
            hits_bytes counts = read_counts(in);
            target.hits += counts.hits;
            target.bytes += counts.bytes;
        }
    }

    // Places are 1-based. 0, or a place past the paths read, means the bytes are damaged.
    auto page_at = [&](std::uint64_t place) {
        if (place == 0 || place > paths.size())
            throw damaged_bytes("a kept visit names an unknown page");
        return paths[place - 1];
    };
    for (std::size_t visits = in.entries(); visits > 0; --visits) {
        std::uint64_t visitor = in.fixed();
        visit_t visit;
        std::int64_t start = in.signed_number();
        // The end is rebuilt from the start and the stored length.
        std::int64_t end = start + static_cast<std::int64_t>(in.number());
        visit.start_date = static_cast<int>(in.number());
        visit.add_requests(in.number());
        visit.add_pages(in.number());
        std::int64_t entry_time = start;
        // 0 means no entry page; the entry time then stays at the start.
        if (std::uint64_t entry = in.number()) {
            visit.set_entry_page(page_at(entry));
            entry_time = start + in.signed_number();
        }
        visit.set_times(start, end, entry_time);
        // Visits that were still open come back one by one, under their kept visitor hash.
        into.visits.add_span(visitor, visit);
    }
    // Settled visits come back only as sums, with their entry pages mapped through `into`'s path
    // copies.
    visit_sums settled;
    settled.visits = in.number();
    settled.pages = in.number();
    for (std::size_t dates = in.entries(); dates > 0; --dates) {
        auto date = static_cast<int>(in.number());
        settled.by_start_date[date] += in.number();
    }
    for (std::size_t pages = in.entries(); pages > 0; --pages) {
        std::string_view page = page_at(in.number());
        settled.by_entry_page[page] += in.number();
    }
    into.visits.add_sums(settled);
    // By this point `into` already holds everything read from the bytes.
    if (!in.at_end())
        throw damaged_bytes("the kept counts are followed by unknown bytes");
    // Makes the next add() look up its day in the map again.
    into.cached_day = INT64_MIN;
    return true;
}

} // namespace logparser
