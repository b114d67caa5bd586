// The report's pictures, drawn through the chart control's window messages and saved as PNG
// into the run's own folder inside the scratch folder: hits and visitors per day and hits per
// hour (bars), status codes, browsers and operating systems (pies).
#pragma once

#include <filesystem>
#include <functional>
#include <vector>

#include "report/report_data.h"

namespace logparser {

// Adds a chart to each section that has one, from the section's own rows; pies show the
// part of `requests` their rows leave out as "Other". `folder` is the run
// folder; the charts name their files relative to its parent (the scratch folder). `step` is
// called after each picture with the share done, 0..100, and may throw to stop. Throws
// com_error E_FAIL when the chart control fails, with its reason.
void draw_charts(std::vector<section_t>& sections, std::uint64_t requests, const std::filesystem::path& folder,
    const std::function<void(int percent)>& step);

// How many pictures draw_charts makes for these sections.
int chart_count(const std::vector<section_t>& sections);

} // namespace logparser
