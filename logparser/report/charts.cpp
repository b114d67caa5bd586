#include "report/charts.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kvchart/kvchart.h"
#include "platform/com_error.h"

namespace logparser {

namespace {

// Sizes as the page shows the pictures, in pixels. A bar chart is as wide as its groups need,
// and at least bar_min_width_px; a pie has a fixed size.
constexpr int bar_min_width_px = 480;
constexpr int bar_height_px = 280;
constexpr int pie_width_px = 480;
constexpr int pie_height_px = 270;
// What a bar chart needs beside its groups: the value axis with its numbers on the left, and a
// legend on the right when it has one.
constexpr int bar_axis_px = 56;
constexpr int bar_legend_px = 100;
// A daily chart has room for a month of days.
constexpr std::size_t most_days = 31;
// A category label's width, per character, as a share of the font size: a little more than the
// average advance of bold Liberation Sans, so that the estimate errs on the wide side.
constexpr double label_char_em = 0.68;
constexpr double label_gap_px = 4.0;
// A slice's name in its callout is cut to this many characters (the table has it whole).
constexpr std::size_t callout_name_chars = 14;

constexpr std::uint32_t palette[] = { 0xFF3366CC, 0xFFDC3912, 0xFFFF9900, 0xFF109618, 0xFF990099, 0xFF0099C6,
    0xFFDD4477, 0xFF66AA00, 0xFFB82E2E, 0xFF316395 };

constexpr std::string_view month_names[]
    = { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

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

double text_px(int points)
{
    return points * 96.0 / 72.0;
}

// The shown width of a category label, estimated on the wide side (the control measures only
// while it draws).
double label_width_px(std::string_view label)
{
    return static_cast<double>(label.size()) * label_char_em * text_px(chart_text_pt);
}

// "2015-05-17" as the day's number, with the month's name where `with_month` ("17 May"). Other
// texts stay as they are.
std::string day_label(const std::string& date, bool with_month)
{
    if (date.size() != 10 || date[4] != '-' || date[7] != '-')
        return date;
    int month = std::atoi(date.substr(5, 2).c_str());
    std::string day = std::to_string(std::atoi(date.substr(8, 2).c_str()));
    if (!with_month || month < 1 || month > 12)
        return day;
    return day + " " + std::string(month_names[month - 1]);
}

// Leaves out labels that would run into others: the `first` ones (by index) are kept before the
// others, and of the others every k-th, with the smallest k that keeps them apart. `slot_px` is
// the distance between the centres of two neighbouring groups.
void thin_labels(std::vector<chart_plan::group>& groups, const std::vector<bool>& first, double slot_px)
{
    std::vector<bool> kept(groups.size(), false);
    auto fits = [&](std::size_t i) {
        double half = label_width_px(groups[i].label) / 2;
        for (std::size_t j = 0; j < groups.size(); ++j)
            if (kept[j]) {
                double distance = std::abs(static_cast<double>(i) - static_cast<double>(j)) * slot_px;
                if (distance < half + label_width_px(groups[j].label) / 2 + label_gap_px)
                    return false;
            }
        return true;
    };
    double widest = 0;
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (!first[i])
            widest = std::max(widest, label_width_px(groups[i].label));
    std::size_t every
        = std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil((widest + label_gap_px) / slot_px)));
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (first[i] && fits(i))
            kept[i] = true;
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (!first[i] && i % every == 0 && fits(i))
            kept[i] = true;
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (!kept[i])
            groups[i].label.clear();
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
    // Days show their number; the first day and the first of each month name their month too,
    // and those labels are the last to be left out.
    std::vector<bool> month_starts;
    std::uint64_t largest = 0;
    for (std::size_t i = first; i < section.rows.size(); ++i) {
        auto const& row = section.rows[i];
        std::string text = label_text(row[label]);
        bool month_start = kind.last_days && (i == first || text.ends_with("-01"));
        chart_plan::group group { kind.last_days ? day_label(text, month_start) : text, {} };
        for (auto column : values) {
            group.values.push_back(count_of(row[column]));
            largest = std::max(largest, group.values.back());
        }
        plan.groups.push_back(std::move(group));
        month_starts.push_back(month_start);
    }
    // The control writes the value axis's numbers without grouping: large counts are plotted in
    // thousands or millions, so that the numbers stay short.
    for (auto [scale, unit] :
        { std::pair<std::uint64_t, const char*> { 1'000'000, "millions" }, { 1'000, "thousands" } })
        if (largest >= 100 * scale) {
            plan.scale = scale;
            plan.title += std::string(", in ") + unit;
            break;
        }
    plan.legend = values.size() > 1;
    int groups = static_cast<int>(plan.groups.size());
    plan.width_px = std::max(
        bar_min_width_px, bar_axis_px + (plan.legend ? bar_legend_px : 0) + kind.group_px * std::max(groups, 1));
    plan.height_px = bar_height_px;
    double plot_px = plan.width_px - bar_axis_px - (plan.legend ? bar_legend_px : 0);
    thin_labels(plan.groups, month_starts, plot_px / std::max(groups, 1));
}

// A name of more than callout_name_chars characters (not bytes: country names are not all
// ASCII) as its first ones and "…": "Mobile Safari UI/WKWebView" as "Mobile Safari…".
std::string callout_name(const std::string& name)
{
    std::size_t characters = 0;
    std::size_t cut = name.size();
    for (std::size_t i = 0; i < name.size(); ++i)
        if ((static_cast<unsigned char>(name[i]) & 0xC0) != 0x80 && ++characters == callout_name_chars)
            cut = i; // where the last character kept would end if the name is cut
    if (characters <= callout_name_chars)
        return name;
    return name.substr(0, cut) + "\u2026";
}

void plan_pie(const section_t& section, const chart_kind& kind, std::uint64_t whole, chart_plan& plan)
{
    std::size_t label = section.column_index(kind.label_column);
    std::size_t value = section.column_index(kind.value_columns.front());
    plan.value_names.emplace_back(kind.value_columns.front());
    std::vector<std::pair<std::string, std::uint64_t>> rows;
    for (auto const& row : section.rows)
        rows.emplace_back(label_text(row[label]), count_of(row[value]));
    std::stable_sort(rows.begin(), rows.end(), [](auto& a, auto& b) { return a.second > b.second; });
    std::uint64_t shown = 0;
    std::vector<chart_plan::group> slices;
    std::uint64_t other = 0;
    for (auto const& [name, part] : rows) {
        if (name == "Other") {
            other = part;
            continue;
        }
        if (static_cast<int>(slices.size()) == pie_slices
            || static_cast<double>(part) * 100.0 < pie_least_share * static_cast<double>(whole) || part == 0)
            continue;
        slices.push_back({ callout_name(name), { part } });
        shown += part;
    }
    // "Other" is a row of the table like any: it keeps its own slice and its own share, apart
    // from the rest of the rows, which share one slice.
    if (other > 0) {
        slices.push_back({ "Other", { other } });
        shown += other;
    }
    if (whole > shown)
        slices.push_back({ std::string(pie_rest), { whole - shown } });
    // Large and small slices take turns (the largest, the smallest, the second largest, ...), so
    // that no two small slices lie side by side and their callouts never meet.
    std::stable_sort(slices.begin(), slices.end(), [](auto& a, auto& b) { return a.values[0] > b.values[0]; });
    std::vector<chart_plan::group> turns;
    for (std::size_t low = 0, high = slices.size(); low < high;) {
        turns.push_back(std::move(slices[low++]));
        if (low < high)
            turns.push_back(std::move(slices[--high]));
    }
    slices = std::move(turns);
    plan.groups = std::move(slices);
    plan.width_px = pie_width_px;
    plan.height_px = pie_height_px;
}

chart_t save(chart_window& chart, const std::filesystem::path& folder, const chart_plan& plan)
{
    std::string name = std::string(plan.kind->name) + ".png";
    chart_image_size size { plan.width_px * chart_density, plan.height_px * chart_density };
    std::string path = (folder / name).string();
    chart.send(CHM_SAVEIMAGE, reinterpret_cast<WPARAM>(&size), path.c_str());
    return { (folder.filename() / name).string(), plan.title, plan.width_px, plan.height_px };
}

// Each group is a series named by its label, with one bar per value at the value's place.
void fill_bars(chart_window& chart, const chart_plan& plan)
{
    std::uint32_t legend = plan.legend ? CHS_LEGEND_LABEL : 0;
    chart.send(
        CHM_SETSTYLE, CHS_KIND_MASK | CHS_GRID | CHS_LEGEND_MASK, std::uintptr_t { CHS_BAR | CHS_GRID | legend });
    constexpr int points = chart_text_pt * chart_density;
    chart.send(CHM_SETLABELFONTS, points, std::uintptr_t { points });
    chart.send(CHM_SETLEGENDFONT, points, std::uintptr_t { 0 });
    auto scaled = [&](std::uint64_t value) { return (value + plan.scale / 2) / plan.scale; };
    std::uint64_t largest = 0;
    for (auto const& group : plan.groups)
        for (auto value : group.values)
            largest = std::max(largest, scaled(value));
    value_range range = round_range(largest);
    chart.send(CHM_SETRANGE, 0, &range);
    for (std::size_t i = 0; i < plan.value_names.size(); ++i)
        chart.set_x_label(static_cast<int>(i), palette[i % std::size(palette)], plan.value_names[i]);
    for (auto const& group : plan.groups) {
        auto series = chart.add_series(group.label);
        for (std::size_t i = 0; i < group.values.size(); ++i)
            chart.add_point(series, static_cast<int>(i), scaled(group.values[i]));
    }
}

// One series without a name; each slice is a point with its name, which its callout shows
// with its share.
void fill_pie(chart_window& chart, const chart_plan& plan)
{
    chart.send(CHM_SETSTYLE, CHS_KIND_MASK | CHS_LEGEND_MASK | CHS_CALLOUT_PERCENT | CHS_CALLOUT_LABEL,
        std::uintptr_t { CHS_PIE | CHS_CALLOUT_PERCENT | CHS_CALLOUT_LABEL });
    constexpr int points = chart_text_pt * chart_density;
    chart.send(CHM_SETLABELFONTS, points, std::uintptr_t { points });
    auto series = chart.add_series("");
    for (std::size_t x = 0; x < plan.groups.size(); ++x) {
        chart.set_x_label(static_cast<int>(x), palette[x % std::size(palette)], plan.groups[x].label);
        chart.add_point(series, static_cast<int>(x), plan.groups[x].values.front());
    }
}

} // namespace

bool has_counts(const section_t& section, const chart_kind& kind)
{
    if (kind.style != chart_style::pie)
        return true;
    std::size_t value = section.column_index(kind.value_columns.front());
    return std::any_of(section.rows.begin(), section.rows.end(),
        [&](const std::vector<cell_t>& row) { return std::holds_alternative<std::uint64_t>(row[value]); });
}

bool chart_plan::is_empty() const
{
    return std::none_of(groups.begin(), groups.end(), [](const group& g) {
        return std::any_of(g.values.begin(), g.values.end(), [](std::uint64_t v) { return v > 0; });
    });
}

chart_plan plan_chart(const section_t& section, const chart_kind& kind, std::uint64_t whole)
{
    chart_plan plan;
    plan.kind = &kind;
    plan.title = std::string(kind.title);
    if (kind.style == chart_style::bars)
        plan_bars(section, kind, plan);
    else
        plan_pie(section, kind, whole, plan);
    return plan;
}

void fill_chart(chart_window& chart, const chart_plan& plan)
{
    if (plan.kind->style == chart_style::bars)
        fill_bars(chart, plan);
    else
        fill_pie(chart, plan);
}

int chart_count(const std::vector<section_t>& sections, std::uint64_t requests, std::uint64_t people_requests)
{
    int count = 0;
    for (auto const& section : sections)
        if (auto const* kind = find_section_kind(section.id); kind && kind->chart && has_counts(section, *kind->chart))
            count += !plan_chart(section, *kind->chart, kind->chart->of_people ? people_requests : requests).is_empty();
    return count;
}

void draw_charts(std::vector<section_t>& sections, std::uint64_t requests, std::uint64_t people_requests,
    const std::filesystem::path& folder, const std::function<void(int percent)>& step)
{
    int total = chart_count(sections, requests, people_requests);
    int done = 0;
    for (auto& section : sections) {
        auto const* kind = find_section_kind(section.id);
        if (!kind || !kind->chart || !has_counts(section, *kind->chart))
            continue;
        chart_plan plan = plan_chart(section, *kind->chart, kind->chart->of_people ? people_requests : requests);
        if (plan.is_empty())
            continue; // an empty chart says nothing the table does not
        box_catcher boxes;
        chart_window chart;
        fill_chart(chart, plan);
        chart_t picture = save(chart, folder, plan);
        std::error_code error;
        if (!boxes.text.empty()
            || !std::filesystem::is_regular_file(folder / (std::string(kind->chart->name) + ".png"), error))
            throw com_error(E_FAIL,
                "the chart \"" + plan.title + "\" cannot be drawn: "
                    + (boxes.text.empty() ? std::string("no picture was written") : boxes.text));
        section.charts.push_back(picture);
        step(++done * 100 / std::max(total, 1));
    }
}

} // namespace logparser
