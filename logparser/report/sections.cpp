#include "report/sections.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "formats/civil_time.h"

namespace logparser {

namespace {

constexpr section_kind sections[] = {
    { "Summary", "Summary" },
    { "DailyActivity", "Visitors and hits per day" },
    { "HourlyActivity", "Hours of the day" },
    { "RequestedPages", "Requested pages" },
    { "StaticFiles", "Static files" },
    { "NotFound", "Not found URLs" },
    { "VisitorHosts", "Visitors' hosts" },
    { "OperatingSystems", "Operating systems" },
    { "Browsers", "Browsers" },
    { "Referrers", "Referrers" },
    { "StatusCodes", "Status codes" },
    { "Bandwidth", "Bandwidth" },
};

constexpr std::string_view static_extensions[]
    = { "css", "js", "png", "jpg", "jpeg", "gif", "ico", "svg", "webp", "bmp", "tif", "tiff", "woff", "woff2", "ttf",
          "eot", "otf", "map", "txt", "xml", "json", "pdf", "zip", "gz", "tgz", "bz2", "xz", "mp3", "mp4", "webm",
          "ogg", "wav", "avi", "mov", "flv", "swf", "iso", "deb", "rpm", "jar", "exe", "dmg", "csv" };

std::string percent(std::uint64_t part, std::uint64_t whole)
{
    char text[32];
    std::snprintf(
        text, sizeof text, "%.1f", whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0);
    return text;
}

std::string number(std::uint64_t value)
{
    return std::to_string(value);
}

std::string date_text(int key)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", key / 10000, key / 100 % 100, key % 100);
    return text;
}

struct ranked {
    std::string key;
    hits_bytes counts;
};

// The `count` entries with the most hits (or bytes), ties in key order.
std::vector<ranked> top(std::vector<ranked> all, int count, bool by_bytes = false)
{
    auto better = [by_bytes](const ranked& a, const ranked& b) {
        auto av = by_bytes ? a.counts.bytes : a.counts.hits;
        auto bv = by_bytes ? b.counts.bytes : b.counts.hits;
        return av != bv ? av > bv : a.key < b.key;
    };
    std::size_t keep = std::min(all.size(), static_cast<std::size_t>(std::max(count, 0)));
    std::partial_sort(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(keep), all.end(), better);
    all.resize(keep);
    return all;
}

std::vector<ranked> entries(const std::map<std::string, hits_bytes, std::less<>>& map)
{
    std::vector<ranked> all;
    all.reserve(map.size());
    for (auto const& [key, value] : map)
        all.push_back({ key, value });
    return all;
}

std::vector<ranked> entries(const text_map<hits_bytes>& map)
{
    std::vector<ranked> all;
    all.reserve(map.size());
    map.for_each([&](std::string_view key, const hits_bytes& value) { all.push_back({ std::string(key), value }); });
    return all;
}

void top_table(section_t& section, std::string_view key_name, const std::vector<ranked>& rows, std::uint64_t requests)
{
    section.columns
        = { { std::string(key_name), "text" }, { "Hits", "integer" }, { "Bytes", "integer" }, { "Share", "percent" } };
    for (auto const& row : rows)
        section.rows.push_back(
            { row.key, number(row.counts.hits), number(row.counts.bytes), percent(row.counts.hits, requests) });
}

} // namespace

std::span<const section_kind> known_sections()
{
    return sections;
}

bool is_known_section(std::string_view id)
{
    return std::any_of(std::begin(sections), std::end(sections), [&](const section_kind& s) { return s.id == id; });
}

bool is_static_file(std::string_view path, std::string& extension)
{
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size() || name.size() - dot > 7)
        return false;
    extension.clear();
    for (char c : name.substr(dot + 1))
        extension += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return std::find(std::begin(static_extensions), std::end(static_extensions), extension)
        != std::end(static_extensions);
}

agent_families classify_agents(const aggregates_t& totals, const agent_table_t& table)
{
    agent_families families;
    totals.agents.for_each([&](std::string_view agent, const hits_bytes& counts) {
        auto add = [&](auto& map, std::string_view name) {
            auto found = map.find(name);
            if (found == map.end())
                found = map.emplace(std::string(name), hits_bytes {}).first;
            found->second.hits += counts.hits;
            found->second.bytes += counts.bytes;
        };
        add(families.systems, table.operating_system(agent));
        add(families.browsers, table.browser(agent));
    });
    return families;
}

std::uint64_t visitor_count(const aggregates_t& totals)
{
    std::uint64_t count = 0;
    for (auto const& [key, day] : totals.days)
        count += day.visitors.size();
    return count;
}

std::string iso_time(const log_time& time)
{
    std::int64_t seconds = time.local_seconds;
    std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    std::int64_t of_day = seconds - days * 86400;
    civil_date date = civil_from_days(days);
    int offset = time.offset_minutes < 0 ? -time.offset_minutes : time.offset_minutes;
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", date.year, date.month, date.day,
        static_cast<int>(of_day / 3600), static_cast<int>(of_day / 60 % 60), static_cast<int>(of_day % 60),
        time.offset_minutes < 0 ? '-' : '+', offset / 60, offset % 60);
    return text;
}

section_t build_section(std::string_view id, std::string_view title, const aggregates_t& totals,
    const summary_t& summary, const agent_families& families, int top_count)
{
    section_t section { std::string(id), std::string(title), {}, {}, {} };
    std::uint64_t requests = totals.requests;
    if (id == "Summary") {
        section.columns = { { "Figure", "text" }, { "Value", "text" } };
        section.rows = {
            { "Requests", number(summary.requests) },
            { "Visitors", number(summary.visitors) },
            { "Unique hosts", number(summary.unique_hosts) },
            { "Bytes", number(summary.bytes) },
            { "Failed requests", number(summary.failed_requests) },
            { "Malformed lines", number(summary.malformed_lines) },
            { "Log files", number(summary.log_files) },
            { "First request", summary.first_request },
            { "Last request", summary.last_request },
        };
    } else if (id == "DailyActivity") {
        section.columns
            = { { "Date", "text" }, { "Hits", "integer" }, { "Visitors", "integer" }, { "Bytes", "integer" } };
        for (auto const& [key, day] : totals.days)
            section.rows.push_back(
                { date_text(key), number(day.hits), number(day.visitors.size()), number(day.bytes) });
    } else if (id == "HourlyActivity") {
        section.columns = { { "Hour", "integer" }, { "Hits", "integer" }, { "Bytes", "integer" } };
        for (std::size_t hour = 0; hour < totals.hours.size(); ++hour)
            section.rows.push_back({ number(hour), number(totals.hours[hour].hits), number(totals.hours[hour].bytes) });
    } else if (id == "StatusCodes") {
        section.columns = { { "Code", "integer" }, { "Hits", "integer" }, { "Share", "percent" } };
        for (std::size_t code = 0; code < totals.statuses.size(); ++code)
            if (auto const& counts = totals.statuses[code]; counts.hits)
                section.rows.push_back({ number(code), number(counts.hits), percent(counts.hits, requests) });
    } else if (id == "RequestedPages" || id == "StaticFiles" || id == "NotFound" || id == "Bandwidth") {
        std::vector<ranked> pages;
        std::map<std::string, hits_bytes, std::less<>> by_extension;
        std::vector<ranked> not_found;
        std::vector<ranked> all;
        std::string extension;
        totals.paths.for_each([&](std::string_view path, const path_stats& counts) {
            if (id == "NotFound") {
                if (counts.not_found)
                    not_found.push_back({ std::string(path), { counts.not_found, counts.not_found_bytes } });
            } else if (id == "Bandwidth") {
                all.push_back({ std::string(path), { counts.hits, counts.bytes } });
            } else if (is_static_file(path, extension)) {
                auto& sum = by_extension[extension];
                sum.hits += counts.hits;
                sum.bytes += counts.bytes;
            } else {
                pages.push_back({ std::string(path), { counts.hits, counts.bytes } });
            }
        });
        if (id == "RequestedPages")
            top_table(section, "URL", top(std::move(pages), top_count), requests);
        else if (id == "StaticFiles")
            top_table(section, "Extension", top(entries(by_extension), top_count), requests);
        else if (id == "NotFound")
            top_table(section, "URL", top(std::move(not_found), top_count), requests);
        else {
            // Bandwidth: the paths that sent the most bytes; their share is of all bytes sent.
            section.columns
                = { { "URL", "text" }, { "Hits", "integer" }, { "Bytes", "integer" }, { "Share", "percent" } };
            for (auto const& row : top(std::move(all), top_count, true))
                section.rows.push_back({ row.key, number(row.counts.hits), number(row.counts.bytes),
                    percent(row.counts.bytes, totals.bytes) });
        }
    } else if (id == "VisitorHosts") {
        top_table(section, "Host", top(entries(totals.hosts), top_count), requests);
    } else if (id == "Referrers") {
        top_table(section, "URL", top(entries(totals.referrers), top_count), requests);
    } else if (id == "OperatingSystems") {
        top_table(section, "Name", top(entries(families.systems), top_count), requests);
    } else if (id == "Browsers") {
        top_table(section, "Name", top(entries(families.browsers), top_count), requests);
    }
    return section;
}

} // namespace logparser
