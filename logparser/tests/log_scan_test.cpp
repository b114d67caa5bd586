// The reading and the report without the runtime: the same multi-megabyte log read by one worker
// and by several (its ranges cut at line ends), with the default block and with a small one, and
// as gzip, gives the same report to the last row and the same first bad line; the sample log's
// charts plot what the independent oracle works out.
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <map>

#include "kvchart/kvchart.h"
#include "reading/log_scan.h"
#include "report/charts.h"
#include "report/data_writer.h"
#include "report/section_kinds.h"
#include "support/oracle_records.h"
#include "support/scratch_folder.h"
#include "testing/temp_registry.h"

namespace {

using namespace logparser;
namespace fs = std::filesystem;

using table = std::vector<std::vector<std::string>>;

// A report as text: the summary's figures and every section's rows, as the data writes them.
struct written_report {
    std::map<std::string, table> sections;
    bool operator==(const written_report&) const = default;
};

struct scanned_report {
    scan_result scan;
    written_report report;
};

// The shipped agent database and robot list, one classifier for every scan of the tests.
shared_classifier_t& shipped_agents()
{
    static shared_classifier_t classifier(agent_classifier_t(agent_database_t::load(AGENT_DATABASE),
        robot_list_t::load(std::filesystem::path(ROOT_DIR) / "robot_agents.txt")));
    return classifier;
}

scan_result scan(const std::vector<log_source>& sources, scan_options options = {})
{
    options.counting.agents = &shipped_agents();
    return scan_logs(
        sources, log_format::auto_detect, time_filter {}, [](std::uint64_t, std::size_t) {}, options);
}

// Every section of the Complete type built from the scan, as the run builds them (without a
// country database).
std::vector<section_t> build_all(const scan_result& scan, summary_t& summary, int top_count = 20)
{
    count_summary(scan.totals, summary);
    summary.malformed_lines = scan.malformed;
    summary.log_files = scan.files.size();
    agent_families families = people_families(scan.totals);
    country_source countries;
    report_inputs inputs { scan.totals, summary, families, top_count, &countries };
    std::vector<section_t> sections;
    for (auto const& kind : section_kinds())
        sections.push_back(build_section(kind, kind.title, inputs));
    return sections;
}

scanned_report scan_and_build(const std::vector<log_source>& sources, const scan_options& options)
{
    scanned_report result { scan(sources, options), {} };
    summary_t summary;
    for (auto const& section : build_all(result.scan, summary)) {
        auto& rows = result.report.sections[section.id];
        for (auto const& row : section.rows) {
            rows.emplace_back();
            for (auto const& cell : row)
                rows.back().push_back(cell_text(cell));
        }
    }
    return result;
}

std::vector<std::string> sample_lines()
{
    std::ifstream file(source_path("logparser/tests/data/apache_logs"), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

// Three copies of the sample (about 7 MB, so that it is cut into ranges), every seventh line
// ended with CR LF, a blank line, and the bad lines at known line numbers, the first of them in the
// last quarter of the file: a junk line, 10,000 bytes without a line end (longer than the small
// block, malformed at any block size), and a line with NUL bytes.
struct differential_log {
    std::string text;
    std::uint64_t lines { 0 };
    std::vector<std::uint64_t> bad_lines; // 1-based
};

differential_log make_differential_log()
{
    auto sample = sample_lines();
    differential_log log;
    auto add = [&](const std::string& line) {
        log.text += line;
        log.text += '\n';
        ++log.lines;
    };
    for (int copy = 0; copy < 3; ++copy)
        for (std::size_t i = 0; i < sample.size(); ++i) {
            if (copy == 0 && i == 5000)
                add("");
            if (copy == 2 && i == 5000) {
                add("this is not a log line");
                log.bad_lines.push_back(log.lines);
            }
            if (copy == 2 && i == 7000) {
                add(std::string(10000, 'x'));
                log.bad_lines.push_back(log.lines);
            }
            if (copy == 2 && i == 9000) {
                std::string status_of_nul_bytes = std::string("200").replace(1, 2, 2, '\0');
                add("10.0.0.1 - - [17/May/2015:10:05:03 +0000] \"GET / HTTP/1.1\" " + status_of_nul_bytes
                    + " 5 \"-\" \"x\"");
                log.bad_lines.push_back(log.lines);
            }
            add(i % 7 == 3 ? sample[i] + "\r" : sample[i]);
        }
    return log;
}

TEST(log_scan, one_worker_several_workers_and_small_blocks_give_the_same_report)
{
    scratch_folder folder;
    auto log = make_differential_log();
    fs::path plain = folder.path() / "big.log";
    std::ofstream(plain, std::ios::binary) << log.text;
    fs::path packed = folder.path() / "big.log.gz";
    {
        gzFile file = gzopen(packed.c_str(), "wb1");
        ASSERT_NE(file, nullptr);
        gzwrite(file, log.text.data(), static_cast<unsigned>(log.text.size()));
        gzclose(file);
    }
    ASSERT_GT(log.text.size(), 6u << 20) << "too small to be cut into ranges";
    std::vector<log_source> plain_source { open_log_source(plain) };
    std::vector<log_source> packed_source { open_log_source(packed) };
    ASSERT_TRUE(packed_source[0].compressed);

    struct run_case {
        const char* what;
        const std::vector<log_source>& sources;
        scan_options options;
    };
    const run_case runs[] = {
        { "one worker", plain_source, { .workers = 1 } },
        { "four workers", plain_source, { .workers = 4 } },
        { "one worker, 4 KiB blocks", plain_source, { .workers = 1, .block_bytes = 4096 } },
        { "three workers, 4 KiB blocks", plain_source, { .workers = 3, .block_bytes = 4096 } },
        { "gzip, 4 KiB blocks", packed_source, { .workers = 2, .block_bytes = 4096 } },
    };
    std::optional<written_report> first;
    for (auto const& run : runs) {
        auto result = scan_and_build(run.sources, run.options);
        ASSERT_EQ(result.scan.files.size(), 1u) << run.what;
        auto const& file = result.scan.files[0];
        EXPECT_EQ(file.error, "") << run.what;
        EXPECT_EQ(file.format, log_format::combined) << run.what;
        EXPECT_EQ(file.lines, log.lines) << run.what;
        EXPECT_EQ(file.malformed, log.bad_lines.size()) << run.what;
        EXPECT_EQ(file.first_bad_line, log.bad_lines.front()) << run.what;
        EXPECT_EQ(result.scan.totals.requests, 30000u) << run.what;
        EXPECT_EQ(result.scan.totals.recovered, 3u) << run.what;
        if (!first) {
            first = result.report;
        } else {
            EXPECT_TRUE(result.report == *first) << run.what << " differs from " << runs[0].what;
        }
        for (auto const& [id, rows] : result.report.sections)
            EXPECT_FALSE(rows.empty()) << run.what << ": " << id;
    }
}

// A line that would fit the format but is longer than the block is malformed, with its number.
TEST(log_scan, a_line_longer_than_the_block_is_malformed)
{
    scratch_folder folder;
    std::string good = R"(10.0.0.1 - - [17/May/2015:10:05:03 +0000] "GET / HTTP/1.1" 200 5 "-" "curl")";
    std::string long_agent
        = R"(10.0.0.1 - - [17/May/2015:10:05:03 +0000] "GET / HTTP/1.1" 200 5 "-" ")" + std::string(300, 'a') + "\"";
    fs::path path = folder.path() / "long.log";
    std::ofstream(path, std::ios::binary) << good << "\n" << long_agent << "\n" << good << "\n";
    std::vector<log_source> sources { open_log_source(path) };
    auto no_progress = [](std::uint64_t, std::size_t) {};
    auto small = scan_logs(sources, log_format::combined, time_filter {}, no_progress, { .block_bytes = 256 });
    EXPECT_EQ(small.totals.requests, 2u);
    EXPECT_EQ(small.files[0].lines, 3u);
    EXPECT_EQ(small.files[0].malformed, 1u);
    EXPECT_EQ(small.files[0].first_bad_line, 2u);
    EXPECT_EQ(small.totals.recovered, 0u) << "a cut line is no recovered line";
    auto large = scan_logs(sources, log_format::combined, time_filter {}, no_progress, {});
    EXPECT_EQ(large.totals.requests, 3u);
    EXPECT_EQ(large.files[0].malformed, 0u);
}

// The texts and values a window of the chart control holds, read back through its messages in
// the oracle's shape: bars, a line per series (its name, then its points); pies, a line per slice
// (its x label, then its value). Bars' x labels go to `value_names`.
table read_back(HWND window, const std::vector<std::uint32_t>& series_list, chart_style style,
    std::vector<std::string>& value_names)
{
    auto send = [&](UINT message, WPARAM wparam, void* lparam) {
        return SendMessageA(window, message, wparam, reinterpret_cast<LPARAM>(lparam));
    };
    auto x_label = [&](int x) {
        char text[256] {};
        x_label_info info { XLF_TEXT, x, 0, text, sizeof text };
        send(CHM_GETXLABEL, 0, &info);
        return std::string(text);
    };
    auto point = [&](std::uint32_t series, int x) {
        point_info info { series, x, 0 };
        send(CHM_GETPOINT, 0, &info);
        return std::to_string(info.value);
    };
    table groups;
    if (style == chart_style::pie) {
        auto count = static_cast<int>(send(CHM_GETPOINTCOUNT, series_list.at(0), nullptr));
        for (int x = 0; x < count; ++x)
            groups.push_back({ x_label(x), point(series_list[0], x) });
        return groups;
    }
    for (auto series : series_list) {
        char name[256] {};
        series_info info { SIF_TEXT, series, name, sizeof name };
        send(CHM_GETSERIES, 0, &info);
        groups.push_back({ name });
        auto count = static_cast<int>(send(CHM_GETPOINTCOUNT, series, nullptr));
        for (int x = 0; x < count; ++x)
            groups.back().push_back(point(series, x));
    }
    if (!series_list.empty())
        for (std::size_t x = 0; x + 1 < groups.front().size(); ++x)
            value_names.push_back(x_label(static_cast<int>(x)));
    return groups;
}

// What each chart of the reports of the two real logs plots, read back from the chart control's
// window the chart was drawn in, against the oracle's "chart" lines.
TEST(log_scan, the_real_logs_charts_plot_the_oracles_values)
{
    ASSERT_TRUE(InitKvChartControls());
    for (auto [log, figures] :
        { std::pair { "apache_logs", "apache_logs.expected" }, std::pair { "nginx_logs.gz", "nginx_logs.expected" } }) {
        SCOPED_TRACE(log);
        std::map<std::string, table> expected;
        for (const auto& fields : read_oracle_records(figures)) {
            if (fields[0] == "chart")
                expected[fields[1]].emplace_back(fields.begin() + 2, fields.end());
        }
        ASSERT_EQ(expected.size(), 7u);

        auto log_scan = scan({ open_log_source(source_path(std::string("logparser/tests/data/") + log)) });
        summary_t summary;
        std::map<std::string, table> plotted;
        for (auto const& section : build_all(log_scan, summary)) {
            auto const* kind = find_section_kind(section.id);
            if (!kind->chart || !has_counts(section, *kind->chart))
                continue;
            chart_plan plan = plan_chart(section, *kind->chart,
                kind->chart->of_people ? summary.requests - summary.robot_requests : summary.requests);
            if (plan.is_empty())
                continue;
            chart_window window;
            fill_chart(window, plan);
            std::vector<std::string> value_names;
            plotted[std::string(kind->chart->name)]
                = read_back(window.handle(), window.series(), kind->chart->style, value_names);
            if (kind->chart->style == chart_style::bars) {
                EXPECT_EQ(value_names,
                    std::vector<std::string>(kind->chart->value_columns.begin(), kind->chart->value_columns.end()))
                    << kind->chart->name;
            }
        }
        for (auto const& [name, groups] : expected)
            EXPECT_EQ(plotted[name], groups) << name;
    }
}

} // namespace
