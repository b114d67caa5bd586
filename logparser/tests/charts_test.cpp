// The report's charts as the chart control holds them: each chart is planned from a section's
// typed rows, sent to a real chart window exactly as when its picture is drawn, and read back
// through the control's own messages (series names are the category axis's labels, x labels the
// slices' names, points the values it plots).
#include <gtest/gtest.h>

#include <fstream>
#include <numeric>

#include "report/charts.h"
#include "support/scratch_folder.h"

namespace {

using namespace logparser;
namespace fs = std::filesystem;

std::string series_name(chart_window& chart, std::uint32_t handle)
{
    char buffer[128] {};
    series_info info { SIF_TEXT, handle, buffer, sizeof buffer };
    chart.send(CHM_GETSERIES, 0, &info);
    return buffer;
}

std::string x_label(chart_window& chart, int x)
{
    char buffer[128] {};
    x_label_info info { XLF_TEXT, x, 0, buffer, sizeof buffer };
    chart.send(CHM_GETXLABEL, 0, &info);
    return buffer;
}

std::int32_t point(chart_window& chart, std::uint32_t handle, int x)
{
    point_info info { handle, x, 0 };
    chart.send(CHM_GETPOINT, 0, &info);
    return info.value;
}

std::uint32_t style(chart_window& chart)
{
    return static_cast<std::uint32_t>(chart.send(CHM_GETSTYLE, 0, nullptr));
}

// A section of that kind with the given rows (cells in the kind's column order).
section_t section(std::string_view id, std::vector<std::vector<cell_t>> rows)
{
    auto const* kind = find_section_kind(id);
    section_t made { std::string(id), std::string(kind->title), kind->columns, std::move(rows), {}, kind->items, 0 };
    return made;
}

std::vector<cell_t> day(const char* date, std::uint64_t hits, std::uint64_t visitors = 1)
{
    return { std::string(date), hits, visitors, std::uint64_t { 1000 } };
}

std::vector<cell_t> named(const char* name, std::uint64_t hits)
{
    return { std::string(name), hits, std::uint64_t { 0 }, 0.0 };
}

// Days show their number; the first day and each first of a month name the month, and a label
// that would run into such a one is left out.
TEST(charts, day_labels_name_their_month_where_the_range_crosses_one)
{
    struct days_case {
        const char* first_date;
        int days;
        std::vector<std::pair<int, std::string>> labels; // index, label read back
    };
    const days_case cases[] = {
        // A week across a month's end: room for every label.
        { "2024-05-28", 7, { { 0, "28 May" }, { 1, "29" }, { 3, "31" }, { 4, "1 Jun" }, { 5, "2" }, { 6, "3" } } },
        // A month of days: the day beside a month's name gives way to it.
        { "2024-05-10", 31,
            { { 0, "10 May" }, { 1, "" }, { 2, "12" }, { 20, "30" }, { 21, "" }, { 22, "1 Jun" }, { 23, "" },
                { 24, "3" }, { 30, "9" } } },
        // Within one month only the first day names it.
        { "2015-05-17", 4, { { 0, "17 May" }, { 1, "18" }, { 2, "19" }, { 3, "20" } } },
    };
    for (auto const& c : cases) {
        std::vector<std::vector<cell_t>> rows;
        std::vector<std::string> dates;
        int year = std::stoi(std::string(c.first_date, 4));
        int month = std::stoi(std::string(c.first_date + 5, 2));
        int date = std::stoi(std::string(c.first_date + 8, 2));
        for (int i = 0; i < c.days; ++i) {
            char text[16];
            std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, date);
            dates.emplace_back(text);
            if (++date > 31 || (date > 30 && month == 6)) {
                date = 1;
                ++month;
            }
        }
        for (auto const& text : dates)
            rows.push_back(day(text.c_str(), 100));
        auto daily = section("DailyActivity", rows);
        chart_plan plan = plan_chart(daily, *find_section_kind("DailyActivity")->chart, 0);
        chart_window chart;
        fill_chart(chart, plan);
        ASSERT_EQ(chart.series().size(), dates.size()) << c.first_date;
        for (auto const& [index, label] : c.labels)
            EXPECT_EQ(series_name(chart, chart.series()[static_cast<std::size_t>(index)]), label)
                << c.first_date << " day " << index;
    }
}

// Two bars a group need a legend to tell them apart; one does not. Every hour is a group with
// its count; labels of every other hour, so that two-digit hours never touch.
TEST(charts, bars_have_a_legend_only_with_two_values_a_group)
{
    std::vector<std::vector<cell_t>> hours;
    for (std::uint64_t hour = 0; hour < 24; ++hour)
        hours.push_back({ hour, 100 + hour, std::uint64_t { 0 } });
    chart_window hourly;
    fill_chart(hourly, plan_chart(section("HourlyActivity", hours), *find_section_kind("HourlyActivity")->chart, 0));
    EXPECT_EQ(style(hourly) & CHS_KIND_MASK, CHS_BAR);
    EXPECT_EQ(style(hourly) & CHS_LEGEND_MASK, 0u);
    ASSERT_EQ(hourly.series().size(), 24u);
    for (int hour = 0; hour < 24; ++hour) {
        auto handle = hourly.series()[static_cast<std::size_t>(hour)];
        EXPECT_EQ(series_name(hourly, handle), hour % 2 ? "" : std::to_string(hour)) << hour;
        EXPECT_EQ(point(hourly, handle, 0), 100 + hour);
    }

    chart_window daily;
    fill_chart(daily,
        plan_chart(section("DailyActivity", { day("2015-05-17", 1632, 365), day("2015-05-18", 2893, 660) }),
            *find_section_kind("DailyActivity")->chart, 0));
    EXPECT_EQ(style(daily) & CHS_LEGEND_MASK, CHS_LEGEND_LABEL);
    EXPECT_EQ(x_label(daily, 0), "Hits");
    EXPECT_EQ(x_label(daily, 1), "Visitors");
    EXPECT_EQ(point(daily, daily.series()[1], 0), 2893);
    EXPECT_EQ(point(daily, daily.series()[1], 1), 660);
}

// The control writes axis numbers without grouping: large counts go in thousands, and the title
// says so.
TEST(charts, large_counts_are_plotted_in_thousands)
{
    auto daily = section("DailyActivity", { day("2015-05-17", 150'400, 20'100), day("2015-05-18", 99'500, 7) });
    chart_plan plan = plan_chart(daily, *find_section_kind("DailyActivity")->chart, 0);
    EXPECT_EQ(plan.title, "Hits and visitors per day, in thousands");
    chart_window chart;
    fill_chart(chart, plan);
    EXPECT_EQ(point(chart, chart.series()[0], 0), 150);
    EXPECT_EQ(point(chart, chart.series()[0], 1), 20);
    EXPECT_EQ(point(chart, chart.series()[1], 0), 100); // rounded, not cut
    EXPECT_EQ(point(chart, chart.series()[1], 1), 0);

    auto small = section("DailyActivity", { day("2015-05-17", 99'999) });
    EXPECT_EQ(plan_chart(small, *find_section_kind("DailyActivity")->chart, 0).title, "Hits and visitors per day");
}

// A pie's slices as the control holds them: each large row its own slice, "Other" apart with
// exactly the table's count, the small rows and those beyond the table as one "Rest", all
// adding up to the whole; callouts with name and share, no legend.
TEST(charts, pie_keeps_other_apart_and_folds_only_the_small_rows)
{
    struct pie_case {
        std::vector<std::vector<cell_t>> rows;
        std::uint64_t whole;
        std::vector<std::pair<std::string, std::int32_t>> slices; // in the order drawn
    };
    const pie_case cases[] = {
        // 4 % of 1,000 is 40: D and E are folded, "Other" is not although it is smaller than A.
        { { named("A", 500), named("B", 300), named("Other", 100), named("C", 50), named("D", 30), named("E", 20) },
            1000, { { "A", 500 }, { "Rest", 50 }, { "B", 300 }, { "C", 50 }, { "Other", 100 } } },
        // A small "Other" keeps its slice too; rows beyond the table's top count are in the rest.
        { { named("A", 600), named("B", 300), named("Other", 10) }, 1000,
            { { "A", 600 }, { "Other", 10 }, { "B", 300 }, { "Rest", 90 } } },
        // Long names are cut in the callout only, after 13 characters (not bytes).
        { { named("Mobile Safari UI/WKWebView", 700), named("B", 300) }, 1000,
            { { "Mobile Safari\u2026", 700 }, { "B", 300 } } },
        { { named("C\u00f4te d\u2019Ivoire", 600), named("Soci\u00e9t\u00e9 G\u00e9n\u00e9rale Bot", 400) }, 1000,
            { { "C\u00f4te d\u2019Ivoire", 600 }, { "Soci\u00e9t\u00e9 G\u00e9n\u00e9r\u2026", 400 } } },
    };
    for (auto const& c : cases) {
        chart_plan plan = plan_chart(section("Browsers", c.rows), *find_section_kind("Browsers")->chart, c.whole);
        chart_window chart;
        fill_chart(chart, plan);
        EXPECT_EQ(style(chart) & CHS_KIND_MASK, CHS_PIE);
        EXPECT_EQ(style(chart) & CHS_LEGEND_MASK, 0u) << "no legend";
        EXPECT_EQ(style(chart) & 0xF0000u, CHS_CALLOUT_LABEL | CHS_CALLOUT_PERCENT);
        ASSERT_EQ(chart.series().size(), 1u);
        auto pie = chart.series()[0];
        std::vector<std::pair<std::string, std::int32_t>> read;
        for (int x = 0; x < static_cast<int>(chart.send(CHM_GETPOINTCOUNT, pie, nullptr)); ++x)
            read.emplace_back(x_label(chart, x), point(chart, pie, x));
        EXPECT_EQ(read, c.slices);
        std::int64_t sum = 0;
        for (auto const& slice : read)
            sum += slice.second;
        EXPECT_EQ(sum, static_cast<std::int64_t>(c.whole));
    }
}

// Slices below the share a callout needs ("Other" and the rest can be) never lie side by side
// while a larger slice can part them (around the pie, the last slice touches the first).
TEST(charts, small_slices_never_lie_side_by_side)
{
    std::vector<std::vector<cell_t>> rows;
    const std::uint64_t hits[] = { 400, 200, 150, 100, 60, 15, 10 };
    for (std::size_t i = 0; i < std::size(hits); ++i)
        rows.push_back(named(("R" + std::to_string(i)).c_str(), hits[i]));
    rows.push_back(named("Other", 20));
    std::uint64_t whole = std::accumulate(std::begin(hits), std::end(hits), std::uint64_t { 20 });
    chart_plan plan = plan_chart(section("Browsers", rows), *find_section_kind("Browsers")->chart, whole);
    ASSERT_EQ(plan.groups.size(), 7u); // five rows, "Other" (2.1 %) and the rest (2.6 %)
    auto small = [&](const chart_plan::group& g) {
        return static_cast<double>(g.values[0]) * 100.0 < pie_least_share * static_cast<double>(whole);
    };
    for (std::size_t i = 0; i < plan.groups.size(); ++i) {
        auto const& next = plan.groups[(i + 1) % plan.groups.size()];
        EXPECT_FALSE(small(plan.groups[i]) && small(next)) << plan.groups[i].label << " beside " << next.label;
    }
}

// Sections with nothing to show get no picture; the others get one with twice the pixels of the
// size the page shows it at.
TEST(charts, pictures_have_twice_the_shown_pixels_and_empty_charts_none)
{
    scratch_folder scratch;
    const fs::path folder = scratch.path() / "run-test";
    fs::create_directories(folder);
    std::vector<std::vector<cell_t>> no_hours, some_hours;
    for (std::uint64_t hour = 0; hour < 24; ++hour) {
        no_hours.push_back({ hour, std::uint64_t { 0 }, std::uint64_t { 0 } });
        some_hours.push_back({ hour, hour, std::uint64_t { 0 } });
    }
    std::vector<section_t> empty
        = { section("HourlyActivity", no_hours), section("Browsers", {}), section("StatusCodes", {}) };
    draw_charts(empty, 0, 0, folder, [](int) {});
    for (auto const& s : empty)
        EXPECT_TRUE(s.charts.empty()) << s.id;
    EXPECT_TRUE(fs::is_empty(folder));

    std::vector<section_t> drawn = { section("HourlyActivity", some_hours) };
    draw_charts(drawn, 276, 276, folder, [](int) {});
    ASSERT_EQ(drawn[0].charts.size(), 1u);
    auto const& chart = drawn[0].charts[0];
    EXPECT_EQ(chart.title, "Hits per hour of the day");
    // The PNG header gives the picture's width and height, big-endian, at bytes 16 and 20.
    std::ifstream png(folder / "hourly.png", std::ios::binary);
    unsigned char header[24] {};
    png.read(reinterpret_cast<char*>(header), sizeof header);
    auto number
        = [&](int at) { return header[at] << 24 | header[at + 1] << 16 | header[at + 2] << 8 | header[at + 3]; };
    EXPECT_EQ(number(16), 2 * chart.width_px);
    EXPECT_EQ(number(20), 2 * chart.height_px);
}

} // namespace
