#include "report/charts.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kvchart/kvchart.h"
#include "platform/com_error.h"

namespace logparser {

namespace {

constexpr int chart_width_px = 640;
constexpr int bar_height_px = 360;
constexpr int pie_height_px = 400;
// A pie shows at most this many of the largest rows, each at least pie_least_share percent of the
// whole (smaller slices have no room for their callouts); the rest is one "Other" slice.
constexpr int pie_slices = 8;
constexpr double pie_least_share = 2.0;

constexpr std::uint32_t palette[] = { 0xFF3366CC, 0xFFDC3912, 0xFFFF9900, 0xFF109618, 0xFF990099, 0xFF0099C6,
    0xFFDD4477, 0xFF66AA00, 0xFFB82E2E, 0xFF316395 };

// Collects the chart control's failure texts instead of showing them in a box.
struct box_catcher {
    box_catcher() { previous = SetMessageBoxHook(&catch_box, this, &previous_context); }
    ~box_catcher() { SetMessageBoxHook(previous, previous_context, nullptr); }
    static int catch_box(HWND, LPCSTR text, LPCSTR, UINT, void* context)
    {
        auto* self = static_cast<box_catcher*>(context);
        if (self->text.empty() && text)
            self->text = text;
        return 1;
    }
    std::string text;
    message_box_hook_t previous { nullptr };
    void* previous_context { nullptr };
};

class chart_window {
public:
    chart_window()
    {
        if (!InitKvChartControls())
            throw com_error(E_FAIL, "the chart control cannot be started");
        window = CreateWindowExA(
            0, KVCHART_CLASS_NAME, "", 0, 0, 0, chart_width_px, bar_height_px, nullptr, nullptr, nullptr, nullptr);
        if (!window)
            throw com_error(E_FAIL, "the chart window cannot be created");
    }
    ~chart_window() { DestroyWindow(window); }

    LRESULT send(UINT message, WPARAM wparam, const void* lparam)
    {
        return SendMessageA(window, message, wparam, reinterpret_cast<LPARAM>(lparam));
    }
    std::uint32_t add_series(const std::string& name)
    {
        series_add add { 0, 0, name.c_str() };
        send(CHM_ADDSERIES, 0, &add);
        return add.handle;
    }
    void add_point(std::uint32_t series, int x, std::uint64_t value)
    {
        point_info point { series, x, static_cast<std::int32_t>(std::min<std::uint64_t>(value, INT32_MAX)) };
        send(CHM_ADDPOINT, 0, &point);
    }
    void label(int x, const std::string& text)
    {
        x_label_info info { XLF_COLOR | XLF_TEXT, x, palette[static_cast<std::size_t>(x) % std::size(palette)],
            const_cast<char*>(text.c_str()), 0 };
        send(CHM_SETXLABEL, 0, &info);
    }

    HWND window { nullptr };
};

// A value axis from 0 with a round step and about five ticks that holds `largest`.
value_range round_range(std::uint64_t largest)
{
    double raw = std::max<double>(static_cast<double>(largest), 1.0) / 5.0;
    double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude;
    for (double factor : { 1.0, 2.0, 2.5, 5.0, 10.0 })
        if (magnitude * factor >= raw) {
            step = magnitude * factor;
            break;
        }
    auto whole_step = static_cast<std::int64_t>(std::max(1.0, std::ceil(step)));
    std::int64_t top = (static_cast<std::int64_t>(largest) / whole_step + 1) * whole_step;
    top = std::min<std::int64_t>(top, INT32_MAX);
    return { 0, static_cast<std::int32_t>(top), static_cast<std::int32_t>(whole_step) };
}

std::uint64_t cell_number(const std::string& text)
{
    return std::strtoull(text.c_str(), nullptr, 10);
}

chart_t save(chart_window& chart, const std::filesystem::path& folder, const std::string& name,
    const std::string& title, int width_px, int height_px)
{
    std::filesystem::path file = folder / (name + ".png");
    chart_image_size size { width_px, height_px };
    std::string path = file.string();
    chart.send(CHM_SAVEIMAGE, reinterpret_cast<WPARAM>(&size), path.c_str());
    return { (folder.filename() / (name + ".png")).string(), title, width_px, height_px };
}

// Bars grouped by the rows' first cell; each group holds one bar per value column and needs
// `group_px` pixels of width for itself and its label.
chart_t bar_chart(const section_t& section, const std::filesystem::path& folder, const std::string& name,
    const std::string& title, const std::vector<std::size_t>& value_columns, const std::string& axis, int group_px)
{
    chart_window chart;
    chart.send(WM_SETTEXT, 0, title.c_str());
    chart.send(CHM_SETSTYLE, CHS_KIND_MASK | CHS_GRID | CHS_LEGEND_MASK,
        reinterpret_cast<const void*>(static_cast<std::uintptr_t>(CHS_BAR | CHS_GRID | CHS_LEGEND_LABEL)));
    chart.send(CHM_SETCAPTION, 0, axis.c_str());
    std::uint64_t largest = 0;
    for (auto const& row : section.rows)
        for (auto column : value_columns)
            largest = std::max(largest, cell_number(row[column]));
    value_range range = round_range(largest);
    chart.send(CHM_SETRANGE, 0, &range);
    for (std::size_t i = 0; i < value_columns.size(); ++i)
        chart.label(static_cast<int>(i), section.columns[value_columns[i]].name);
    for (auto const& row : section.rows) {
        auto series = chart.add_series(row[0]);
        for (std::size_t i = 0; i < value_columns.size(); ++i)
            chart.add_point(series, static_cast<int>(i), cell_number(row[value_columns[i]]));
    }
    // Groups need room for their labels: wider pictures for many of them.
    int width_px = std::max(chart_width_px, 180 + group_px * static_cast<int>(section.rows.size()));
    return save(chart, folder, name, title, width_px, bar_height_px);
}

// One pie of the rows' hits: the largest slices, the rest as "Other".
chart_t pie_chart(const section_t& section, const std::filesystem::path& folder, const std::string& name,
    const std::string& title, std::uint64_t total)
{
    chart_window chart;
    chart.send(WM_SETTEXT, 0, title.c_str());
    chart.send(CHM_SETSTYLE, CHS_KIND_MASK | CHS_LEGEND_MASK,
        reinterpret_cast<const void*>(static_cast<std::uintptr_t>(CHS_PIE | CHS_LEGEND_LABEL | CHS_LEGEND_PERCENT)));
    auto series = chart.add_series("");
    std::vector<std::pair<std::string, std::uint64_t>> slices;
    for (auto const& row : section.rows)
        slices.emplace_back(row[0], cell_number(row[1]));
    std::stable_sort(slices.begin(), slices.end(), [](auto& a, auto& b) { return a.second > b.second; });
    std::uint64_t shown = 0;
    int x = 0;
    for (auto const& [label, value] : slices) {
        if (x == pie_slices || static_cast<double>(value) * 100.0 < pie_least_share * static_cast<double>(total))
            break;
        if (label == "Other")
            continue; // a row of that name goes into the rest slice
        chart.label(x, label);
        chart.add_point(series, x++, value);
        shown += value;
    }
    if (total > shown) {
        chart.label(x, "Other");
        chart.add_point(series, x, total - shown);
    }
    return save(chart, folder, name, title, chart_width_px, pie_height_px);
}

// The days a daily chart has room for: the last month of them, labelled as short as their number
// needs (2015-05-17, then 05-17, then 17), so the labels never run into each other. A chart of
// fewer days than the table says so in its title.
section_t recent_days(const section_t& section, std::string& title)
{
    constexpr std::size_t most_days = 31;
    section_t shown = section;
    if (shown.rows.size() > most_days) {
        shown.rows.erase(shown.rows.begin(), shown.rows.end() - static_cast<std::ptrdiff_t>(most_days));
        title += " (last 31 days)";
    }
    std::size_t cut = shown.rows.size() > 16 ? 8 : shown.rows.size() > 7 ? 5 : 0;
    for (auto& row : shown.rows)
        row[0] = row[0].substr(cut);
    return shown;
}

struct chart_plan {
    std::string_view section;
    std::string_view name;
    std::string_view title;
};

constexpr chart_plan plans[] = {
    { "DailyActivity", "daily", "Hits and visitors per day" },
    { "HourlyActivity", "hourly", "Hits per hour of the day" },
    { "StatusCodes", "status", "Status codes" },
    { "Browsers", "browsers", "Browsers" },
    { "OperatingSystems", "systems", "Operating systems" },
};

} // namespace

int chart_count(const std::vector<section_t>& sections)
{
    int count = 0;
    for (auto const& section : sections)
        for (auto const& plan : plans)
            count += section.id == plan.section;
    return count;
}

void draw_charts(std::vector<section_t>& sections, std::uint64_t requests, const std::filesystem::path& folder,
    const std::function<void(int percent)>& step)
{
    int total = chart_count(sections);
    int done = 0;
    for (auto& section : sections)
        for (auto const& plan : plans) {
            if (section.id != plan.section)
                continue;
            box_catcher boxes;
            std::string name(plan.name);
            std::string title(plan.title);
            chart_t chart;
            if (section.id == "DailyActivity")
                chart = bar_chart(recent_days(section, title), folder, name, title, { 1, 2 }, "Date", 26);
            else if (section.id == "HourlyActivity")
                chart = bar_chart(section, folder, name, title, { 1 }, "Hour", 18);
            else
                chart = pie_chart(section, folder, name, title, requests);
            std::error_code error;
            if (!boxes.text.empty() || !std::filesystem::is_regular_file(folder / (name + ".png"), error))
                throw com_error(E_FAIL,
                    "the chart \"" + title + "\" cannot be drawn: "
                        + (boxes.text.empty() ? std::string("no picture was written") : boxes.text));
            section.charts.push_back(chart);
            step(++done * 100 / std::max(total, 1));
        }
}

} // namespace logparser
