// The report's pictures: what each chart shows is worked out from its section's rows as named by
// the section kind's chart (plan_chart), then sent to a window of the chart control (fill_chart)
// and saved as PNG into the run's own folder inside the scratch folder.
//
// What the report asks of the control, chart by chart, so that a picture reads well on a desktop,
// a phone and paper: pictures have twice the pixels of the size the page shows them at, with
// their texts sized to match; the page writes each chart's title (which names what is counted)
// above it, so neither a title nor axis captions are drawn into the picture, whose fonts for
// them are fixed and would come out at half size. Bars carry a legend only when a group has more
// than one bar; category labels are thinned so that none runs into another, and days name their
// month on the first day shown and on each first of a month. Pies have no legend: each slice has
// a callout with its name and share, only slices large enough for one are drawn on their own,
// and large and small slices take turns around the pie, so that no two callouts meet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "report/chart_window.h"
#include "report/report_data.h"
#include "report/section_kinds.h"

namespace logparser {

// Picture pixels per pixel the page shows.
constexpr int chart_density = 2;
// The size of a chart's texts as the page shows them, in points.
constexpr int chart_text_pt = 10;
// A pie shows rows of at least this share of the whole as slices of their own (at most
// pie_slices of them), the row "Other" as its own slice whatever its size, and the rest as one
// slice named pie_rest.
constexpr double pie_least_share = 4.0;
constexpr int pie_slices = 8;
constexpr std::string_view pie_rest = "Rest";

// One chart as it will be drawn. Bars: a group per row (at most the last 31 days for a daily
// chart), each with one value per value column, named in `value_names`; `label` is the group's
// category label, empty where labels are thinned. Pies: one slice per group, a single value each.
struct chart_plan {
    struct group {
        std::string label;
        std::vector<std::uint64_t> values;
    };
    const chart_kind* kind { nullptr };
    std::string title; // names what is counted, and its unit when values are scaled
    std::vector<std::string> value_names;
    std::vector<group> groups;
    std::uint64_t scale { 1 }; // bars: the values are plotted divided by this (1, 1,000 or 1,000,000)
    bool legend { false };
    int width_px { 0 }; // the size the page shows the picture at
    int height_px { 0 };

    // True when nothing would be drawn: no group holds a value above 0.
    bool is_empty() const;
};

// `whole` is what a pie's shares are of (all requests); the rest beyond its slices is pie_rest.
chart_plan plan_chart(const section_t& section, const chart_kind& kind, std::uint64_t whole);

// Whether the section's chart can be drawn: bars always, a pie when some row holds a count in its
// value column (not the Countries section without a database, whose one row is a text).
bool has_counts(const section_t& section, const chart_kind& kind);

// Sends the plan to the window: kind, style bits, fonts, value range, labels and points.
void fill_chart(chart_window& chart, const chart_plan& plan);

// Adds its chart to each section whose kind has one and which has something to show. `folder` is
// the run folder; the charts name their files relative to its parent (the scratch folder). `step`
// is called after each picture with the share done, 0..100, and may throw to stop. Throws
// com_error E_FAIL when the chart control fails, with its reason. `requests` and
// `people_requests` are the wholes of the pies (the people's for a kind `of_people`).
void draw_charts(std::vector<section_t>& sections, std::uint64_t requests, std::uint64_t people_requests,
    const std::filesystem::path& folder, const std::function<void(int percent)>& step);

// How many pictures draw_charts makes for these sections.
int chart_count(const std::vector<section_t>& sections, std::uint64_t requests, std::uint64_t people_requests);

} // namespace logparser
