// What a report is: the one table of the sections the parser can build, each with its id, its
// title in the Complete report type, its typed columns, the function that fills its rows, the
// chart drawn from them (naming the columns it plots) and whether it needs the agent table.
// A new section is one row of that table, its builder and, when it needs new figures, their
// counter in stats/aggregates.
#pragma once

#include <span>
#include <string_view>

#include "report/report_data.h"
#include "report/sections.h"

namespace logparser {

enum class chart_style { bars, pie };

// A picture of a section's rows (report/charts.h says how each is drawn). Bars: one group per
// row, named by the label column, with one bar per value column; pies: one slice per row of the
// first value column, the large ones, "Other" apart, the rest as one slice.
struct chart_kind {
    std::string_view name {}; // the picture's file name, without ".png"
    std::string_view title {}; // shown above the picture: what is counted
    chart_style style { chart_style::bars };
    std::string_view label_column {};
    std::span<const std::string_view> value_columns {};
    int group_px { 0 }; // bars: the width one group needs, as the page shows the picture
    bool last_days { false }; // bars: only the last month of the rows (days) fits
    bool of_people { false }; // pies: the whole is the people's requests, not all requests
};

struct section_kind {
    std::string_view id {};
    std::string_view title {}; // the title of the Complete report type
    std::span<const column_t> columns {};
    void (*build)(const report_inputs& inputs, section_t& section) { nullptr };
    const chart_kind* chart { nullptr };
    bool needs_agents { false }; // reads the browser or operating system families
    bool needs_countries { false }; // looks client addresses up in the country database
    // A top list: what its rows are, as the page says it ("Top 20 of 865 pages"); empty otherwise.
    std::string_view items {};
};

// Every section the parser can build, in the order of the Complete report type.
std::span<const section_kind> section_kinds() noexcept;

// The kind of that id, or null for an id no kind has.
const section_kind* find_section_kind(std::string_view id) noexcept;

// The section's table (no charts yet) under the given title.
section_t build_section(const section_kind& kind, std::string_view title, const report_inputs& inputs);

} // namespace logparser
