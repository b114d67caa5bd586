// A scan's report as the data writes its cells: every section of the Complete type, by id, for
// tests that compare two ways of counting the same logs row for row.
#pragma once

#include <map>
#include <span>
#include <string>
#include <vector>

#include "reading/log_scan.h"
#include "report/data_writer.h"
#include "report/section_kinds.h"

using section_table = std::vector<std::vector<std::string>>;

inline std::map<std::string, section_table> report_of(const logparser::scan_result& scan, std::uint64_t log_files,
    std::span<const logparser::month_totals> earlier_months = {})
{
    using namespace logparser;
    summary_t summary;
    count_summary(scan.totals, summary);
    summary.malformed_lines = scan.malformed;
    summary.log_files = log_files;
    agent_families families = people_families(scan.totals);
    country_source countries;
    report_inputs inputs { scan.totals, summary, families, 5, &countries, earlier_months };
    std::map<std::string, section_table> report;
    for (auto const& kind : section_kinds()) {
        auto& rows = report[std::string(kind.id)];
        for (auto const& row : build_section(kind, kind.title, inputs).rows) {
            rows.emplace_back();
            for (auto const& cell : row)
                rows.back().push_back(cell_text(cell));
        }
    }
    return report;
}
