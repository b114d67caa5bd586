// The report model without the runtime: the table of section kinds against itself and against the
// Complete report type, the typed cells each builder makes, and how the data writer writes them.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <set>

#include "common/utf.h"
#include "formats/ncsa_format.h"
#include "platform/com_error.h"
#include "platform/xml/document.h"
#include "report/data_writer.h"
#include "report/section_kinds.h"
#include "report/sections.h"
#include "support/scratch_folder.h"
#include "testing/temp_registry.h"

namespace {

using namespace logparser;
namespace fs = std::filesystem;

TEST(section_kinds, charts_plot_count_columns_their_section_has)
{
    std::set<std::string_view> ids, charts;
    for (auto const& kind : section_kinds()) {
        EXPECT_TRUE(ids.insert(kind.id).second) << kind.id << " twice";
        EXPECT_FALSE(kind.columns.empty()) << kind.id;
        EXPECT_NE(kind.build, nullptr) << kind.id;
        EXPECT_EQ(find_section_kind(kind.id), &kind);
        if (!kind.chart)
            continue;
        EXPECT_TRUE(charts.insert(kind.chart->name).second) << kind.chart->name << " twice";
        auto column = [&](std::string_view name) {
            auto found = std::find_if(
                kind.columns.begin(), kind.columns.end(), [&](const column_t& c) { return c.name == name; });
            return found == kind.columns.end() ? nullptr : &*found;
        };
        auto const* label = column(kind.chart->label_column);
        ASSERT_NE(label, nullptr) << kind.id << " has no column " << kind.chart->label_column;
        EXPECT_TRUE(label->type == column_type::text || label->type == column_type::integer) << kind.id;
        ASSERT_FALSE(kind.chart->value_columns.empty()) << kind.id;
        for (auto name : kind.chart->value_columns) {
            auto const* value = column(name);
            ASSERT_NE(value, nullptr) << kind.id << " has no column " << name;
            EXPECT_EQ(value->type, column_type::integer) << kind.id << " plots " << name;
        }
    }
    EXPECT_EQ(find_section_kind("Weather"), nullptr);
    EXPECT_EQ(find_section_kind(""), nullptr);
}

// The Complete report type of the root directory is the table's sections, in order, with their
// titles: a section added to one and not the other fails here.
TEST(section_kinds, the_complete_type_lists_every_section_in_order)
{
    xml::document_t complete;
    ASSERT_TRUE(complete.load(source_path("root/complete.xml").string()));
    std::vector<std::pair<std::string, std::string>> listed, known;
    for (auto const& section : complete.document_element()->child_elements())
        listed.emplace_back(to_utf8(section.get_attribute(u"Id").value_or(u"")),
            to_utf8(section.get_attribute(u"Title").value_or(u"")));
    for (auto const& kind : section_kinds())
        known.emplace_back(kind.id, kind.title);
    EXPECT_EQ(listed, known);
}

// A few requests counted, every section built: each row has a cell per column and each cell the
// type of its column.
TEST(section_kinds, every_builder_fills_each_column_with_its_type)
{
    shared_classifier_t classifier(agent_classifier_t(agent_database_t::load(AGENT_DATABASE),
        robot_list_t::load(std::filesystem::path(ROOT_DIR) / "robot_agents.txt")));
    aggregates_t totals(count_settings { &classifier, 30 * 60 });
    ncsa_parser_t parser(true);
    for (auto const* text : {
             R"(10.0.0.1 - - [17/May/2015:10:05:03 +0000] "GET /index.html HTTP/1.1" 200 100 "-" "Firefox")",
             R"(10.0.0.2 - - [17/May/2015:11:05:03 +0000] "GET /a.css HTTP/1.1" 404 7 "http://x/" "curl")",
             R"(10.0.0.1 - - [18/May/2015:10:05:03 +0200] "GET /b HTTP/1.1" 500 1 "-" "-")",
         }) {
        log_line line;
        ASSERT_EQ(parser.parse(text, line), line_fit::request) << text;
        totals.add(line);
    }
    summary_t summary;
    count_summary(totals, summary);
    agent_families families;
    families.browsers["Firefox"] = { 1, 100 };
    families.systems["Other"] = { 3, 108 };
    country_source countries { country_database_t::open(TEST_COUNTRY_DB), {} };
    report_inputs inputs { totals, summary, families, 20, &countries };
    for (auto const& kind : section_kinds()) {
        section_t section = build_section(kind, "Title", inputs);
        EXPECT_EQ(section.id, kind.id);
        EXPECT_EQ(section.title, "Title");
        EXPECT_FALSE(section.rows.empty()) << kind.id;
        for (auto const& row : section.rows) {
            ASSERT_EQ(row.size(), kind.columns.size()) << kind.id;
            for (std::size_t i = 0; i < row.size(); ++i)
                EXPECT_TRUE(cell_fits(row[i], kind.columns[i].type)) << kind.id << " column " << kind.columns[i].name;
        }
    }
}

// Requests on 30 January, 2 March and 1 April 2024 (a leap year): the daily sections show every
// day between the first and the last, quiet ones as zeros, and the monthly history every month,
// February as zeros; a month's visitors are its days' visitors.
TEST(section_kinds, quiet_days_and_months_are_rows_of_zeros)
{
    aggregates_t totals;
    ncsa_parser_t parser(true);
    for (auto const* text : {
             R"(10.0.0.1 - - [30/Jan/2024:10:00:00 +0000] "GET / HTTP/1.1" 200 100 "-" "Firefox")",
             R"(10.0.0.1 - - [30/Jan/2024:23:50:00 +0000] "GET /a HTTP/1.1" 200 10 "-" "Firefox")",
             R"(10.0.0.1 - - [02/Mar/2024:10:00:00 +0000] "GET / HTTP/1.1" 200 5 "-" "Firefox")",
             R"(10.0.0.2 - - [02/Mar/2024:10:00:00 +0000] "GET / HTTP/1.1" 200 5 "-" "Firefox")",
             R"(10.0.0.2 - - [01/Apr/2024:00:00:00 +0000] "GET / HTTP/1.1" 200 1 "-" "Firefox")",
         }) {
        log_line line;
        ASSERT_EQ(parser.parse(text, line), line_fit::request) << text;
        totals.add(line);
    }
    summary_t summary;
    count_summary(totals, summary);
    agent_families families;
    report_inputs inputs { totals, summary, families, 20 };
    auto cells = [&](std::string_view id) {
        std::vector<std::vector<std::string>> rows;
        for (auto const& row : build_section(*find_section_kind(id), "", inputs).rows) {
            rows.emplace_back();
            for (auto const& cell : row)
                rows.back().push_back(cell_text(cell));
        }
        return rows;
    };
    auto daily = cells("DailyActivity");
    ASSERT_EQ(daily.size(), 2u + 29 + 31 + 1); // 30 Jan to 1 Apr
    // Two visits (a pause of more than 30 minutes) of one visitor.
    EXPECT_EQ(daily.front(), (std::vector<std::string> { "2024-01-30", "2", "1", "2", "110" }));
    EXPECT_EQ(daily[2], (std::vector<std::string> { "2024-02-01", "0", "0", "0", "0" }));
    EXPECT_EQ(daily[30], (std::vector<std::string> { "2024-02-29", "0", "0", "0", "0" }));
    EXPECT_EQ(daily[32], (std::vector<std::string> { "2024-03-02", "2", "2", "2", "10" }));
    EXPECT_EQ(daily.back(), (std::vector<std::string> { "2024-04-01", "1", "1", "1", "1" }));
    auto audience = cells("PeopleAndRobots");
    ASSERT_EQ(audience.size(), daily.size());
    EXPECT_EQ(audience[2], (std::vector<std::string> { "2024-02-01", "0", "0" }));
    EXPECT_EQ(cells("MonthlyHistory"),
        (std::vector<std::vector<std::string>> { { "2024-01", "2", "1", "2", "110" }, { "2024-02", "0", "0", "0", "0" },
            { "2024-03", "2", "2", "2", "10" }, { "2024-04", "1", "1", "1", "1" } }));
}

// A top list chooses, one candidate at a time, what sorting every candidate would put first: most
// hits (or bytes), ties in key order.
TEST(top_list, chooses_what_a_full_sort_puts_first)
{
    std::mt19937 random(31);
    std::vector<std::string> keys;
    std::vector<ranked> all;
    for (int i = 0; i < 400; ++i)
        keys.push_back("/k" + std::to_string(random() % 100000) + "-" + std::to_string(i));
    for (auto const& key : keys) // few distinct counts: many ties
        all.push_back({ key, { random() % 7, random() % 5 * 1000 } });
    struct top_case {
        int count;
        rank_by by;
    };
    const top_case cases[] = { { 0, rank_by::hits }, { 1, rank_by::hits }, { 20, rank_by::hits },
        { 20, rank_by::bytes }, { 399, rank_by::hits }, { 400, rank_by::bytes }, { 1000, rank_by::hits } };
    for (auto const& c : cases) {
        auto sorted = all;
        std::sort(sorted.begin(), sorted.end(), [&](const ranked& a, const ranked& b) {
            auto av = c.by == rank_by::bytes ? a.counts.bytes : a.counts.hits;
            auto bv = c.by == rank_by::bytes ? b.counts.bytes : b.counts.hits;
            return av != bv ? av > bv : a.key < b.key;
        });
        sorted.resize(std::min<std::size_t>(sorted.size(), static_cast<std::size_t>(c.count)));
        top_list_t list(c.count, c.by);
        for (auto const& candidate : all)
            list.offer(candidate.key, candidate.counts);
        EXPECT_EQ(list.offered(), all.size());
        auto chosen = std::move(list).best();
        ASSERT_EQ(chosen.size(), sorted.size()) << c.count;
        for (std::size_t i = 0; i < chosen.size(); ++i) {
            EXPECT_EQ(chosen[i].key, sorted[i].key) << "count " << c.count << ", row " << i;
            EXPECT_EQ(chosen[i].counts.hits, sorted[i].counts.hits) << "count " << c.count << ", row " << i;
        }
    }
}

TEST(data_writer, cells_are_written_as_their_type_says)
{
    struct cell_case {
        cell_t cell;
        std::string_view written;
    };
    const cell_case cases[] = {
        { std::string("/a b&c"), "/a b&c" },
        { std::uint64_t { 18446744073709551615u }, "18446744073709551615" },
        { 100.0, "100.0" },
        { 4.85, "4.8" }, // the nearest double is below 4.85
        { 0.04, "0.0" },
        { log_time { 1431857103, -420 }, "2015-05-17T10:05:03-07:00" },
        { log_time { -1, 330 }, "1969-12-31T23:59:59+05:30" },
        { cell_t {}, "" },
    };
    for (auto const& c : cases)
        EXPECT_EQ(cell_text(c.cell), c.written);
}

// The Summary is one row with a typed column per figure, and the Summary element keeps the same
// figures as attributes.
TEST(data_writer, the_summary_is_typed_in_its_section_and_its_element)
{
    report_data_t data;
    data.type = "Complete";
    data.summary.requests = 10000;
    data.summary.recovered_lines = 1;
    data.summary.first_request = log_time { 1431857103, 0 };
    aggregates_t totals;
    agent_families families;
    report_inputs inputs { totals, data.summary, families, 20 };
    data.sections.push_back(build_section(*find_section_kind("Summary"), "Summary", inputs));
    xml::document_t document;
    ASSERT_TRUE(document.load_xml(report_xml(data)));
    auto summary = document.document_element()->select_single_node(u"Summary");
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->get_attribute(u"Requests"), u"10000");
    EXPECT_EQ(summary->get_attribute(u"RecoveredLines"), u"1");
    EXPECT_EQ(summary->get_attribute(u"FirstRequest"), u"2015-05-17T10:05:03+00:00");
    EXPECT_EQ(summary->get_attribute(u"LastRequest"), u"");
    std::vector<std::string> columns, cells;
    for (auto const& column : document.get_elements_by_tag_name(u"Column"))
        columns.push_back(to_utf8(*column.get_attribute(u"Name")) + ":" + to_utf8(*column.get_attribute(u"Type")));
    for (auto const& cell : document.get_elements_by_tag_name(u"Cell"))
        cells.push_back(to_utf8(cell.text()));
    EXPECT_EQ(columns,
        (std::vector<std::string> { "Requests:integer", "Robot requests:integer", "Visitors:integer", "Visits:integer",
            "Pages per visit:text", "Unique hosts:integer", "Bytes:bytes", "Failed requests:integer",
            "Malformed lines:integer", "Recovered lines:integer", "Log files:integer", "First request:time",
            "Last request:time" }));
    EXPECT_EQ(cells,
        (std::vector<std::string> {
            "10000", "0", "0", "0", "0.00", "0", "0", "0", "0", "1", "0", "2015-05-17T10:05:03+00:00", "" }));
}

// Report data larger than the report program loads is never written: the run fails naming the
// sizes, and the previous data stays as it was.
TEST(data_writer, data_too_large_to_make_a_report_from_is_not_written)
{
    scratch_folder folder;
    fs::path path = folder.path() / "Weekly.xml";
    std::ofstream(path) << "previous";
    report_data_t data;
    data.type = "Complete";
    data.title = std::string(3 << 20, 'x');
    const std::size_t size = report_xml(data).size();
    for (std::size_t limit : { std::size_t { 2 << 20 }, size - 1 }) {
        try {
            write_report_data(data, path, limit);
            ADD_FAILURE() << "written under a limit of " << limit;
        } catch (const com_error& error) {
            EXPECT_EQ(to_utf8(error.record().description),
                "cannot write the report data " + path.string() + ": it would be 3.0 MiB, more than the "
                    + (limit == size - 1 ? "3.0" : "2.0")
                    + " MiB a report can be made from; a smaller TopCount makes it smaller");
        }
    }
    std::ifstream kept(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "previous");
    write_report_data(data, path, size);
    EXPECT_EQ(fs::file_size(path), size);
}

} // namespace
