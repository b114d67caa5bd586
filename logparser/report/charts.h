// The report's pictures: what each chart shows is worked out from its section's rows as named by
// the section kind's chart (plan_chart), then drawn through the chart control's window messages
// and saved as PNG into the run's own folder inside the scratch folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/window.h"
#include "report/report_data.h"
#include "report/section_kinds.h"

namespace logparser {

// One chart as it will be drawn. Bars: a group per row (at most the last 31 days for a daily
// chart), each with one value per value column, named in `value_names`. Pies: one slice per row
// of the largest, each a single value, and the rest of `requests` as "Other".
struct chart_plan {
    struct group {
        std::string label;
        std::vector<std::uint64_t> values;
    };
    const chart_kind* kind { nullptr };
    std::string title;
    std::vector<std::string> value_names;
    std::vector<group> groups;
    int width_px { 0 };
    int height_px { 0 };
};

chart_plan plan_chart(const section_t& section, const chart_kind& kind, std::uint64_t requests);

// Whether the section's chart is drawn: bars always, a pie when some row holds a count in its
// value column (not the Countries section without a database).
bool has_counts(const section_t& section, const chart_kind& kind);

// Puts the plan into a window of the chart control: its title, style, axis, labels, series and
// points. Bars: the x labels are the value names, and each group is a series named by its label
// with a point per value at x 0, 1, ...; pies: one series, a point per slice, each x labelled.
// Gives the series' handles in the order they were added.
std::vector<std::uint32_t> fill_chart(HWND window, const chart_plan& plan);

// Adds its chart to each section whose kind has one. `folder` is the run folder; the charts name
// their files relative to its parent (the scratch folder). `step` is called after each picture
// with the share done, 0..100, and may throw to stop. Throws com_error E_FAIL when the chart
// control fails, with its reason.
// `requests` and `people_requests` are the wholes of the pies (the rest beyond their slices is
// "Other"). A pie with no count in its rows (the Countries section without a database) is not drawn.
void draw_charts(std::vector<section_t>& sections, std::uint64_t requests, std::uint64_t people_requests,
    const std::filesystem::path& folder, const std::function<void(int percent)>& step);

// How many pictures draw_charts makes for these sections.
int chart_count(const std::vector<section_t>& sections);

} // namespace logparser
