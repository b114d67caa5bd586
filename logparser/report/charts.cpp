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
// A daily chart has room for a month of days.
constexpr std::size_t most_days = 31;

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

// Sends the chart control's messages to one window.
struct chart_messages {
    HWND window;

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
};

// A window of the chart control, destroyed with its owner.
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
    chart_window(const chart_window&) = delete;
    chart_window& operator=(const chart_window&) = delete;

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

// A label or count column's cell as a chart label.
std::string label_text(const cell_t& cell)
{
    if (auto const* text = std::get_if<std::string>(&cell))
        return *text;
    if (auto const* number = std::get_if<std::uint64_t>(&cell))
        return std::to_string(*number);
    return {};
}

std::uint64_t count_of(const cell_t& cell)
{
    auto const* number = std::get_if<std::uint64_t>(&cell);
    return number ? *number : 0;
}

void plan_bars(const section_t& section, const chart_kind& kind, chart_plan& plan)
{
    std::size_t label = section.column_index(kind.label_column);
    std::vector<std::size_t> values;
    for (auto name : kind.value_columns) {
        values.push_back(section.column_index(name));
        plan.value_names.emplace_back(name);
    }
    std::size_t first = 0;
    if (kind.last_days && section.rows.size() > most_days) {
        first = section.rows.size() - most_days;
        plan.title += " (last 31 days)";
    }
    // Days labelled as short as their number needs (2015-05-17, then 05-17, then 17), so the
    // labels never run into each other.
    std::size_t shown = section.rows.size() - first;
    std::size_t cut = !kind.last_days ? 0 : shown > 16 ? 8 : shown > 7 ? 5 : 0;
    for (std::size_t i = first; i < section.rows.size(); ++i) {
        auto const& row = section.rows[i];
        chart_plan::group group { label_text(row[label]).substr(std::min(cut, label_text(row[label]).size())), {} };
        for (auto column : values)
            group.values.push_back(count_of(row[column]));
        plan.groups.push_back(std::move(group));
    }
    // Groups need room for their labels: wider pictures for many of them.
    plan.width_px = std::max(chart_width_px, 180 + kind.group_px * static_cast<int>(plan.groups.size()));
    plan.height_px = bar_height_px;
}

void plan_pie(const section_t& section, const chart_kind& kind, std::uint64_t total, chart_plan& plan)
{
    std::size_t label = section.column_index(kind.label_column);
    std::size_t value = section.column_index(kind.value_columns.front());
    plan.value_names.emplace_back(kind.value_columns.front());
    std::vector<std::pair<std::string, std::uint64_t>> slices;
    for (auto const& row : section.rows)
        slices.emplace_back(label_text(row[label]), count_of(row[value]));
    std::stable_sort(slices.begin(), slices.end(), [](auto& a, auto& b) { return a.second > b.second; });
    std::uint64_t shown = 0;
    int count = 0;
    for (auto const& [name, part] : slices) {
        if (count == pie_slices || static_cast<double>(part) * 100.0 < pie_least_share * static_cast<double>(total))
            break;
        if (name == "Other")
            continue; // a row of that name goes into the rest slice
        plan.groups.push_back({ name, { part } });
        shown += part;
        ++count;
    }
    if (total > shown)
        plan.groups.push_back({ "Other", { total - shown } });
    plan.width_px = chart_width_px;
    plan.height_px = pie_height_px;
}

// Each group is a series named by its label, with one bar per value at the value's place.
std::vector<std::uint32_t> fill_bars(chart_messages chart, const chart_plan& plan)
{
    chart.send(CHM_SETSTYLE, CHS_KIND_MASK | CHS_GRID | CHS_LEGEND_MASK,
        reinterpret_cast<const void*>(static_cast<std::uintptr_t>(CHS_BAR | CHS_GRID | CHS_LEGEND_LABEL)));
    std::string caption(plan.kind->axis_caption);
    chart.send(CHM_SETCAPTION, 0, caption.c_str());
    std::uint64_t largest = 0;
    for (auto const& group : plan.groups)
        for (auto value : group.values)
            largest = std::max(largest, value);
    value_range range = round_range(largest);
    chart.send(CHM_SETRANGE, 0, &range);
    for (std::size_t i = 0; i < plan.value_names.size(); ++i)
        chart.label(static_cast<int>(i), plan.value_names[i]);
    std::vector<std::uint32_t> series_list;
    for (auto const& group : plan.groups) {
        auto series = series_list.emplace_back(chart.add_series(group.label));
        for (std::size_t i = 0; i < group.values.size(); ++i)
            chart.add_point(series, static_cast<int>(i), group.values[i]);
    }
    return series_list;
}

// One series; each slice is a point with its label.
std::vector<std::uint32_t> fill_pie(chart_messages chart, const chart_plan& plan)
{
    chart.send(CHM_SETSTYLE, CHS_KIND_MASK | CHS_LEGEND_MASK,
        reinterpret_cast<const void*>(static_cast<std::uintptr_t>(CHS_PIE | CHS_LEGEND_LABEL | CHS_LEGEND_PERCENT)));
    auto series = chart.add_series("");
    for (std::size_t x = 0; x < plan.groups.size(); ++x) {
        chart.label(static_cast<int>(x), plan.groups[x].label);
        chart.add_point(series, static_cast<int>(x), plan.groups[x].values.front());
    }
    return { series };
}

chart_t draw(const chart_plan& plan, const std::filesystem::path& folder)
{
    chart_window chart;
    fill_chart(chart.window, plan);
    std::string name = std::string(plan.kind->name) + ".png";
    chart_image_size size { plan.width_px, plan.height_px };
    std::string path = (folder / name).string();
    SendMessageA(chart.window, CHM_SAVEIMAGE, reinterpret_cast<WPARAM>(&size), reinterpret_cast<LPARAM>(path.c_str()));
    return { (folder.filename() / name).string(), plan.title, plan.width_px, plan.height_px };
}

} // namespace

// Whether a pie would show anything: some row holds a count in its value column.
bool has_counts(const section_t& section, const chart_kind& kind)
{
    if (kind.style != chart_style::pie)
        return true;
    std::size_t value = section.column_index(kind.value_columns.front());
    return std::any_of(section.rows.begin(), section.rows.end(),
        [&](const std::vector<cell_t>& row) { return std::holds_alternative<std::uint64_t>(row[value]); });
}

std::vector<std::uint32_t> fill_chart(HWND window, const chart_plan& plan)
{
    chart_messages chart { window };
    chart.send(WM_SETTEXT, 0, plan.title.c_str());
    return plan.kind->style == chart_style::bars ? fill_bars(chart, plan) : fill_pie(chart, plan);
}

chart_plan plan_chart(const section_t& section, const chart_kind& kind, std::uint64_t requests)
{
    chart_plan plan;
    plan.kind = &kind;
    plan.title = std::string(kind.title);
    if (kind.style == chart_style::bars)
        plan_bars(section, kind, plan);
    else
        plan_pie(section, kind, requests, plan);
    return plan;
}

int chart_count(const std::vector<section_t>& sections)
{
    int count = 0;
    for (auto const& section : sections)
        if (auto const* kind = find_section_kind(section.id); kind && kind->chart && has_counts(section, *kind->chart))
            ++count;
    return count;
}

void draw_charts(std::vector<section_t>& sections, std::uint64_t requests, std::uint64_t people_requests,
    const std::filesystem::path& folder, const std::function<void(int percent)>& step)
{
    int total = chart_count(sections);
    int done = 0;
    for (auto& section : sections) {
        auto const* kind = find_section_kind(section.id);
        if (!kind || !kind->chart || !has_counts(section, *kind->chart))
            continue;
        chart_plan plan = plan_chart(section, *kind->chart, kind->chart->of_people ? people_requests : requests);
        box_catcher boxes;
        chart_t chart = draw(plan, folder);
        std::error_code error;
        if (!boxes.text.empty()
            || !std::filesystem::is_regular_file(folder / (std::string(kind->chart->name) + ".png"), error))
            throw com_error(E_FAIL,
                "the chart \"" + plan.title + "\" cannot be drawn: "
                    + (boxes.text.empty() ? std::string("no picture was written") : boxes.text));
        section.charts.push_back(chart);
        step(++done * 100 / std::max(total, 1));
    }
}

} // namespace logparser
