#include "report/section_kinds.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "formats/civil_time.h"
#include "referrers/referring_site.h"
#include "report/data_writer.h"

namespace logparser {

namespace {

using enum column_type;

std::string date_text(int key)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", key / 10000, key / 100 % 100, key % 100);
    return text;
}

// Key, Hits, Bytes, Share of the rows `list` chose; Share is of `whole`, which counts what the
// rows count: all requests, the people's requests, or (a list by bytes) all bytes sent. The
// section keeps how many rows there were before the cut.
void top_rows(section_t& section, top_list_t&& list, rank_by by, std::uint64_t whole)
{
    section.total_rows = list.offered();
    for (auto const& row : std::move(list).best())
        section.rows.push_back({ std::string(row.key), row.counts.hits, row.counts.bytes,
            share(by == rank_by::bytes ? row.counts.bytes : row.counts.hits, whole) });
}

void top_rows(
    section_t& section, const std::map<std::string, hits_bytes, std::less<>>& sums, int count, std::uint64_t whole)
{
    top_list_t list(count);
    for (auto const& [key, counts] : sums)
        list.offer(key, counts);
    top_rows(section, std::move(list), rank_by::hits, whole);
}

std::uint64_t people_requests(const aggregates_t& totals)
{
    return totals.requests - totals.robot_requests;
}

// The summary figures as one row, one typed column each.
constexpr column_t summary_columns[] = { { "Requests", integer }, { "Robot requests", integer },
    { "Visitors", integer }, { "Visits", integer }, { "Pages per visit", text }, { "Unique hosts", integer },
    { "Bytes", bytes }, { "Failed requests", integer }, { "Malformed lines", integer }, { "Recovered lines", integer },
    { "Log files", integer }, { "First request", time }, { "Last request", time } };

void build_summary(const report_inputs& in, section_t& section)
{
    auto const& s = in.summary;
    section.rows.push_back(
        { s.requests, s.robot_requests, s.visitors, s.visits, decimal_text(s.pages_per_visit), s.unique_hosts, s.bytes,
            s.failed_requests, s.malformed_lines, s.recovered_lines, s.log_files, s.first_request, s.last_request });
}

// Visits by the day they began.
std::map<int, std::uint64_t> visits_by_day(const aggregates_t& totals)
{
    // Counted in a hash table (visits come in no order of days), then put in order once.
    auto counted = totals.visits.visits_by_start_date();
    return { counted.begin(), counted.end() };
}

// Every day from the first with requests to the last, YYYYMMDD: a day without requests is a row
// of zeros, so that a long range shows its quiet days too.
template <class Row> void for_every_day(const std::map<int, day_stats>& days, Row&& row)
{
    if (days.empty())
        return;
    static const day_stats quiet {};
    auto day_number = [](int key) { return days_from_civil(key / 10000, key / 100 % 100, key % 100); };
    std::int64_t last = day_number(days.rbegin()->first);
    for (std::int64_t day = day_number(days.begin()->first); day <= last; ++day) {
        civil_date date = civil_from_days(day);
        int key = date.year * 10000 + date.month * 100 + date.day;
        auto found = days.find(key);
        row(key, found == days.end() ? quiet : found->second);
    }
}

constexpr column_t monthly_columns[] = { { "Month", text }, { "Requests", integer }, { "Visitors", integer },
    { "Visits", integer }, { "Bytes", bytes } };

// One row per month, from the first with requests to the last (months without requests are rows
// of zeros). A visitor is one per day, so a month's visitors are its days' visitors; its visits
// are those that began in it. Months a history keeps only as totals come with their totals.
void build_monthly_history(const report_inputs& in, section_t& section)
{
    auto visits = visits_by_day(in.totals);
    struct month_counts {
        std::uint64_t requests { 0 }, visitors { 0 }, visits { 0 }, bytes { 0 };
    };
    std::map<int, month_counts> months; // by YYYYMM
    for (auto const& earlier : in.earlier_months)
        months[earlier.month] = { earlier.requests, earlier.visitors, earlier.visits, earlier.bytes };
    for (auto const& [key, day] : in.totals.days) {
        auto& month = months[key / 100];
        month.requests += day.hits;
        month.visitors += day.visitor_count();
        month.bytes += day.bytes;
        if (auto found = visits.find(key); found != visits.end())
            month.visits += found->second;
    }
    if (months.empty())
        return;
    int last = months.rbegin()->first;
    for (int key = months.begin()->first; key <= last; key = key % 100 == 12 ? (key / 100 + 1) * 100 + 1 : key + 1) {
        auto counts = months[key];
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d", key / 100, key % 100);
        section.rows.push_back({ std::string(text), counts.requests, counts.visitors, counts.visits, counts.bytes });
    }
}

constexpr column_t daily_columns[]
    = { { "Date", text }, { "Hits", integer }, { "Visitors", integer }, { "Visits", integer }, { "Bytes", bytes } };

void build_daily_activity(const report_inputs& in, section_t& section)
{
    auto visits = visits_by_day(in.totals);
    for_every_day(in.totals.days, [&](int key, const day_stats& day) {
        auto found = visits.find(key);
        section.rows.push_back({ date_text(key), day.hits, day.visitor_count(),
            found == visits.end() ? std::uint64_t { 0 } : found->second, day.bytes });
    });
}

constexpr column_t audience_columns[] = { { "Date", text }, { "People", integer }, { "Robots", integer } };

// Requests of people and of robots per day.
void build_people_and_robots(const report_inputs& in, section_t& section)
{
    for_every_day(in.totals.days, [&](int key, const day_stats& day) {
        section.rows.push_back({ date_text(key), day.hits - day.robot_hits, day.robot_hits });
    });
}

constexpr column_t hourly_columns[] = { { "Hour", integer }, { "Hits", integer }, { "Bytes", bytes } };

void build_hourly_activity(const report_inputs& in, section_t& section)
{
    for (std::size_t hour = 0; hour < in.totals.hours.size(); ++hour)
        section.rows.push_back({ std::uint64_t { hour }, in.totals.hours[hour].hits, in.totals.hours[hour].bytes });
}

constexpr column_t url_columns[] = { { "URL", text }, { "Hits", integer }, { "Bytes", bytes }, { "Share", percent } };
constexpr column_t extension_columns[]
    = { { "Extension", text }, { "Hits", integer }, { "Bytes", bytes }, { "Share", percent } };
constexpr column_t host_columns[] = { { "Host", text }, { "Hits", integer }, { "Bytes", bytes }, { "Share", percent } };
constexpr column_t name_columns[] = { { "Name", text }, { "Hits", integer }, { "Bytes", bytes }, { "Share", percent } };

// Request paths that are not static files, every status counted.
void build_requested_pages(const report_inputs& in, section_t& section)
{
    top_list_t pages(in.top_count);
    in.totals.paths.for_each([&](std::string_view path, const path_stats& counts) {
        if (counts.is_page)
            pages.offer(path, { counts.hits, counts.bytes });
    });
    top_rows(section, std::move(pages), rank_by::hits, in.totals.requests);
}

// Requests of static files, summed by lower-case extension.
void build_static_files(const report_inputs& in, section_t& section)
{
    std::map<std::string, hits_bytes, std::less<>> by_extension;
    std::string extension;
    in.totals.paths.for_each([&](std::string_view path, const path_stats& counts) {
        if (!counts.is_page && is_static_file(path, extension)) {
            auto& sum = by_extension[extension];
            sum.hits += counts.hits;
            sum.bytes += counts.bytes;
        }
    });
    top_rows(section, by_extension, in.top_count, in.totals.requests);
}

void build_not_found(const report_inputs& in, section_t& section)
{
    top_list_t not_found(in.top_count);
    not_found.offer_all(in.totals.not_found);
    top_rows(section, std::move(not_found), rank_by::hits, in.totals.requests);
}

void build_visitor_hosts(const report_inputs& in, section_t& section)
{
    // An address's text is written again for the offer: the list keeps a copy of the ones it
    // takes, a few times its length in all.
    top_list_t hosts(in.top_count);
    std::deque<std::string> taken;
    in.totals.hosts.for_each([&](std::string_view host, const host_stats& counts) {
        hits_bytes offered { counts.hits, counts.bytes };
        if (hosts.would_keep(host, offered))
            host = taken.emplace_back(host);
        hosts.offer(host, offered);
    });
    top_rows(section, std::move(hosts), rank_by::hits, in.totals.requests);
}

// Systems and browsers count people only: their shares are of the people's requests, so that
// they add up to the whole their rows come from (and agree with their pies).
void build_operating_systems(const report_inputs& in, section_t& section)
{
    top_rows(section, in.families.systems, in.top_count, people_requests(in.totals));
}

void build_browsers(const report_inputs& in, section_t& section)
{
    top_rows(section, in.families.browsers, in.top_count, people_requests(in.totals));
}

void build_referrers(const report_inputs& in, section_t& section)
{
    top_list_t referrers(in.top_count);
    referrers.offer_all(in.totals.referrers);
    top_rows(section, std::move(referrers), rank_by::hits, in.totals.requests);
}

// Robots by name (several agents may share one): hits, bytes, share of all requests, and the
// latest request.
constexpr column_t robot_columns[]
    = { { "Name", text }, { "Hits", integer }, { "Bytes", bytes }, { "Share", percent }, { "Last seen", time } };

void build_robots(const report_inputs& in, section_t& section)
{
    std::map<std::string, std::pair<hits_bytes, log_time>, std::less<>> robots;
    in.totals.agents.for_each([&](std::string_view, const agent_stats& counts) {
        if (!counts.verdict || !counts.verdict->robot)
            return;
        auto [entry, added] = robots.try_emplace(counts.verdict->robot_name);
        auto& [sum, last] = entry->second;
        sum.hits += counts.hits;
        sum.bytes += counts.bytes;
        if (added || last.before(counts.last))
            last = counts.last;
    });
    std::map<std::string, hits_bytes, std::less<>> sums;
    for (auto const& [name, entry] : robots)
        sums[name] = entry.first;
    section.total_rows = sums.size();
    for (auto const& row : top(entries(sums), in.top_count))
        section.rows.push_back({ std::string(row.key), row.counts.hits, row.counts.bytes,
            share(row.counts.hits, in.totals.requests), robots.find(row.key)->second.second });
}

// The first page of each visit; the share is of all visits.
constexpr column_t entry_columns[] = { { "URL", text }, { "Visits", integer }, { "Share", percent } };

void build_entry_pages(const report_inputs& in, section_t& section)
{
    // Entry pages are views of the paths' own copies: counted by view, copied only when shown.
    auto pages = in.totals.visits.visits_by_entry_page();
    std::uint64_t visits = in.totals.visits.visit_count();
    section.total_rows = pages.size();
    top_list_t chosen(in.top_count);
    for (auto const& [page, count] : pages)
        chosen.offer(page, { count, 0 });
    for (auto const& row : std::move(chosen).best())
        section.rows.push_back({ std::string(row.key), row.counts.hits, share(row.counts.hits, visits) });
}

// Referrers grouped by the host of their URL; referrers that are no URL with a host, and those of
// the site's own hosts, are left out.
constexpr column_t site_columns[] = { { "Site", text }, { "Hits", integer }, { "Bytes", bytes }, { "Share", percent } };

void build_referring_sites(const report_inputs& in, section_t& section)
{
    // The site's own hosts, when the logs name the host each request asked for.
    std::unordered_set<std::string> own;
    in.totals.sites.for_each([&](std::string_view site, const hits_bytes&) {
        if (auto host = referring_host("http://" + std::string(site)))
            own.insert(*host);
    });
    std::map<std::string, hits_bytes, std::less<>> sites;
    in.totals.referrers.for_each([&](std::string_view referrer, const hits_bytes& counts) {
        auto host = referring_host(referrer);
        if (!host || own.contains(*host))
            return;
        auto& sum = sites[*host];
        sum.hits += counts.hits;
        sum.bytes += counts.bytes;
    });
    top_rows(section, sites, in.top_count, in.totals.requests);
}

// People's requests by the country of the client address, each distinct address looked up once;
// the share is of all people's requests. Without a country database one row says how to get one.
constexpr column_t country_columns[]
    = { { "Country", text }, { "Hits", integer }, { "Bytes", bytes }, { "Share", percent } };

void build_countries(const report_inputs& in, section_t& section)
{
    if (!in.countries || !in.countries->database) {
        // Short enough for the text report's column; the warning gave the reason.
        section.rows.push_back({ std::string("No country database: set \"CountryDatabase\" (GeoLite2-Country or DB-IP "
                                             "Lite)"),
            cell_t {}, cell_t {}, cell_t {} });
        return;
    }
    std::map<std::string, hits_bytes, std::less<>> countries;
    std::uint64_t people = 0;
    in.totals.hosts.for_each([&](std::string_view host, const host_stats& counts) {
        if (!counts.people_hits)
            return;
        people += counts.people_hits;
        country_lookup found = in.countries->database->lookup(host);
        if (found.status == lookup_status::damaged)
            ++in.countries->damaged_lookups;
        auto& sum = countries[found.status == lookup_status::found ? found.country.name : std::string("Unknown")];
        sum.hits += counts.people_hits;
        sum.bytes += counts.people_bytes;
    });
    section.total_rows = countries.size();
    for (auto const& row : top(entries(countries), in.top_count))
        section.rows.push_back(
            { std::string(row.key), row.counts.hits, row.counts.bytes, share(row.counts.hits, people) });
}

constexpr column_t status_columns[] = { { "Code", integer }, { "Hits", integer }, { "Share", percent } };

void build_status_codes(const report_inputs& in, section_t& section)
{
    for (std::size_t code = 0; code < in.totals.statuses.size(); ++code)
        if (auto const& counts = in.totals.statuses[code]; counts.hits)
            section.rows.push_back({ std::uint64_t { code }, counts.hits, share(counts.hits, in.totals.requests) });
}

// The paths that sent the most bytes; their share is of all bytes sent.
void build_bandwidth(const report_inputs& in, section_t& section)
{
    top_list_t paths(in.top_count, rank_by::bytes);
    paths.offer_all(in.totals.paths);
    top_rows(section, std::move(paths), rank_by::bytes, in.totals.bytes);
}

constexpr std::string_view hits_and_visitors[] = { "Hits", "Visitors" };
constexpr std::string_view people_and_robots[] = { "People", "Robots" };
constexpr std::string_view hits[] = { "Hits" };
constexpr std::string_view requests_and_visitors[] = { "Requests", "Visitors" };

constexpr chart_kind monthly_chart { .name = "monthly",
    .title = "Requests and visitors per month",
    .style = chart_style::bars,
    .label_column = "Month",
    .value_columns = requests_and_visitors,
    .group_px = 40 };
constexpr chart_kind daily_chart { .name = "daily",
    .title = "Hits and visitors per day",
    .style = chart_style::bars,
    .label_column = "Date",
    .value_columns = hits_and_visitors,
    .group_px = 26,
    .last_days = true };
constexpr chart_kind hourly_chart { .name = "hourly",
    .title = "Hits per hour of the day",
    .style = chart_style::bars,
    .label_column = "Hour",
    .value_columns = hits,
    .group_px = 18 };
constexpr chart_kind systems_chart { .name = "systems",
    .title = "Share of people's requests by operating system",
    .style = chart_style::pie,
    .label_column = "Name",
    .value_columns = hits,
    .of_people = true };
constexpr chart_kind browsers_chart { .name = "browsers",
    .title = "Share of people's requests by browser",
    .style = chart_style::pie,
    .label_column = "Name",
    .value_columns = hits,
    .of_people = true };
constexpr chart_kind audience_chart { .name = "audience",
    .title = "Requests of people and robots per day",
    .style = chart_style::bars,
    .label_column = "Date",
    .value_columns = people_and_robots,
    .group_px = 26,
    .last_days = true };
constexpr chart_kind countries_chart { .name = "countries",
    .title = "Share of people's requests by country",
    .style = chart_style::pie,
    .label_column = "Country",
    .value_columns = hits,
    .of_people = true };
constexpr chart_kind status_chart { .name = "status",
    .title = "Share of requests by status code",
    .style = chart_style::pie,
    .label_column = "Code",
    .value_columns = hits };

// Sections in the order of the Complete report type.
constexpr section_kind kinds[] = {
    { .id = "Summary", .title = "Summary", .columns = summary_columns, .build = build_summary },
    { .id = "MonthlyHistory",
        .title = "Monthly history",
        .columns = monthly_columns,
        .build = build_monthly_history,
        .chart = &monthly_chart },
    { .id = "DailyActivity",
        .title = "Visitors and hits per day",
        .columns = daily_columns,
        .build = build_daily_activity,
        .chart = &daily_chart },
    { .id = "PeopleAndRobots",
        .title = "People and robots per day",
        .columns = audience_columns,
        .build = build_people_and_robots,
        .chart = &audience_chart },
    { .id = "HourlyActivity",
        .title = "Hours of the day",
        .columns = hourly_columns,
        .build = build_hourly_activity,
        .chart = &hourly_chart },
    { .id = "RequestedPages",
        .title = "Requested pages",
        .columns = url_columns,
        .build = build_requested_pages,
        .items = "pages" },
    { .id = "StaticFiles",
        .title = "Static files",
        .columns = extension_columns,
        .build = build_static_files,
        .items = "file types" },
    { .id = "NotFound", .title = "Not found URLs", .columns = url_columns, .build = build_not_found, .items = "URLs" },
    { .id = "VisitorHosts",
        .title = "Visitors' hosts",
        .columns = host_columns,
        .build = build_visitor_hosts,
        .items = "hosts" },
    { .id = "OperatingSystems",
        .title = "Operating systems",
        .columns = name_columns,
        .build = build_operating_systems,
        .chart = &systems_chart,
        .needs_agents = true,
        .items = "systems" },
    { .id = "Browsers",
        .title = "Browsers",
        .columns = name_columns,
        .build = build_browsers,
        .chart = &browsers_chart,
        .needs_agents = true,
        .items = "browsers" },
    { .id = "EntryPages",
        .title = "Entry pages",
        .columns = entry_columns,
        .build = build_entry_pages,
        .items = "entry pages" },
    { .id = "Referrers", .title = "Referrers", .columns = url_columns, .build = build_referrers, .items = "referrers" },
    { .id = "ReferringSites",
        .title = "Referring sites",
        .columns = site_columns,
        .build = build_referring_sites,
        .items = "sites" },
    { .id = "Robots",
        .title = "Robots",
        .columns = robot_columns,
        .build = build_robots,
        .needs_agents = true,
        .items = "robots" },
    { .id = "Countries",
        .title = "Countries",
        .columns = country_columns,
        .build = build_countries,
        .chart = &countries_chart,
        .needs_countries = true,
        .items = "countries" },
    { .id = "StatusCodes",
        .title = "Status codes",
        .columns = status_columns,
        .build = build_status_codes,
        .chart = &status_chart },
    { .id = "Bandwidth", .title = "Bandwidth", .columns = url_columns, .build = build_bandwidth, .items = "URLs" },
};

} // namespace

std::span<const section_kind> section_kinds() noexcept
{
    return kinds;
}

const section_kind* find_section_kind(std::string_view id) noexcept
{
    auto found
        = std::find_if(std::begin(kinds), std::end(kinds), [&](const section_kind& kind) { return kind.id == id; });
    return found == std::end(kinds) ? nullptr : &*found;
}

section_t build_section(const section_kind& kind, std::string_view title, const report_inputs& inputs)
{
    section_t section { std::string(kind.id), std::string(title), kind.columns, {}, {}, kind.items, 0 };
    kind.build(inputs, section);
    return section;
}

} // namespace logparser
