// The parser through the object runtime: a profile made with the configuration component, the
// parser created by class identifier, a sink subscribed to its events, and the report data it
// writes checked against the schema and against figures worked out without it.
#include <fstream>
#include <numeric>
#include <sstream>

#include "support/oracle_records.h"
#include "support/parser_fixture.h"

namespace fs = std::filesystem;

namespace {

// The report tests/data/expected_figures.py worked out for a log at the default top count: the
// totals, every row of every section and what each chart plots.
struct expected_report {
    std::map<std::string, std::string> totals;
    std::map<std::string, std::vector<std::vector<std::string>>> rows; // by section
};

expected_report read_expected(const std::string& name = "apache_logs.expected")
{
    expected_report expected;
    for (const auto& fields : read_oracle_records(name)) {
        if (fields[0] == "total")
            expected.totals[fields[1]] = fields.size() > 2 ? fields[2] : "";
        else if (fields[0] == "row")
            expected.rows[fields[1]].emplace_back(fields.begin() + 2, fields.end());
    }
    return expected;
}

fs::path sample_log()
{
    return source_path("logparser/tests/data/apache_logs");
}

// The Summary element's figures, in the order of the Summary section's columns.
const std::pair<const char16_t*, const char*> summary_figures[]
    = { { u"Requests", "requests" }, { u"RobotRequests", "robot_requests" }, { u"Visitors", "visitors" },
          { u"Visits", "visits" }, { u"PagesPerVisit", "pages_per_visit" }, { u"UniqueHosts", "unique_hosts" },
          { u"Bytes", "bytes" }, { u"FailedRequests", "failed_requests" }, { u"MalformedLines", "malformed_lines" },
          { u"RecoveredLines", "recovered_lines" }, { u"LogFiles", "" }, { u"FirstRequest", "first_request" },
          { u"LastRequest", "last_request" } };

// The two real logs the oracle has worked out: the sample Apache log and the nginx log made
// from its requests by scripts/nginx-sample-log (nginx's own escaping, statuses and sizes, and
// five requests of its own: junk nginx answers with 400, bytes outside ASCII, quotes and a
// backslash; read gzipped).
struct oracle_log {
    const char* log;
    const char* expected;
    const char* requests;
    const char* recovered_lines;
};
const oracle_log oracle_logs[] = {
    // The sample's line 8899 is cut off inside the agent and recovered.
    { "apache_logs", "apache_logs.expected", "10000", "1" },
    { "nginx_logs.gz", "nginx_logs.expected", "10005", "0" },
};

TEST_F(parser_test, real_logs_give_the_independently_computed_figures)
{
    for (auto const& log : oracle_logs) {
        SCOPED_TRACE(log.log);
        set_import_options(profile.get(), { source_path("logparser/tests/data/" + std::string(log.log)).string() });
        event_recorder recorder;
        ASSERT_EQ(parse(recorder), S_OK) << error_description();
        auto data = load_data();
        auto expected = read_expected(log.expected);

        auto root = data.document_element();
        EXPECT_EQ(root->get_attribute(u"Type"), u"Complete");
        EXPECT_EQ(root->get_attribute(u"Profile"), u"Weekly");
        EXPECT_EQ(root->get_attribute(u"From"), u"");
        EXPECT_EQ(root->get_attribute(u"To"), u"");
        EXPECT_EQ(expected.totals["requests"], log.requests);
        EXPECT_EQ(expected.totals["recovered_lines"], log.recovered_lines);
        // The Summary element and the Summary section's one row hold the same figures.
        std::vector<std::string> figures;
        for (auto const& [attribute, name] : summary_figures) {
            std::string figure = *name ? expected.totals[name] : "1"; // one log file
            EXPECT_EQ(summary(data, attribute), figure) << to_utf8(attribute);
            figures.push_back(figure);
        }
        EXPECT_EQ(rows(data, "Summary"), std::vector<std::vector<std::string>> { figures });

        // Every other section, row by row: top lists in their exact order, cut at the top count.
        std::vector<std::string> ids;
        for (auto const& section : data.get_elements_by_tag_name(u"Section"))
            ids.push_back(to_utf8(section.get_attribute(u"Id").value_or(u"")));
        EXPECT_EQ(ids,
            (std::vector<std::string> { "Summary", "MonthlyHistory", "DailyActivity", "PeopleAndRobots",
                "HourlyActivity", "RequestedPages", "StaticFiles", "NotFound", "VisitorHosts", "OperatingSystems",
                "Browsers", "EntryPages", "Referrers", "ReferringSites", "Robots", "Countries", "StatusCodes",
                "Bandwidth" }));
        for (auto const& id : ids) {
            if (id == "Summary" || id == "Countries")
                continue;
            ASSERT_TRUE(expected.rows.contains(id)) << id;
            EXPECT_EQ(rows(data, id), expected.rows[id]) << id;
        }
        // Without a country database the Countries section says how to get one.
        auto countries = rows(data, "Countries");
        ASSERT_EQ(countries.size(), 1u);
        EXPECT_TRUE(countries[0][0].starts_with("No country database")) << countries[0][0];
        EXPECT_TRUE(recorder.texts(DISPID_on_warning).empty());
    }
}

// A top count cuts every top list at that many rows of the same order, also where the cut falls
// between rows of equal hits.
TEST_F(parser_test, top_lists_are_cut_at_the_top_count)
{
    auto expected = read_expected();
    // The fourth and fifth not found URL of the sample tie: the cut at 4 keeps the first in key
    // order.
    constexpr int cut = 4;
    auto const& not_found = expected.rows["NotFound"];
    ASSERT_GT(not_found.size(), std::size_t { cut });
    ASSERT_EQ(not_found[cut - 1][1], not_found[cut][1]) << "the sample's fourth and fifth not found URL no longer tie";
    set_import_options(profile.get(), { sample_log().string() }, "combined", cut);
    event_recorder recorder;
    ASSERT_EQ(parse(recorder), S_OK) << error_description();
    auto data = load_data();
    for (auto section : { "RequestedPages", "StaticFiles", "NotFound", "VisitorHosts", "OperatingSystems", "Browsers",
             "EntryPages", "Referrers", "ReferringSites", "Robots", "Bandwidth" }) {
        auto const& all = expected.rows[section];
        std::vector<std::vector<std::string>> first(all.begin(), all.begin() + std::min<std::size_t>(all.size(), cut));
        EXPECT_EQ(rows(data, section), first) << section;
    }
    // Lists that are no top lists are whole.
    EXPECT_EQ(rows(data, "DailyActivity"), expected.rows["DailyActivity"]);
    EXPECT_EQ(rows(data, "StatusCodes"), expected.rows["StatusCodes"]);
    // The busiest host of the sample, counted with awk, sort and uniq.
    auto hosts = rows(data, "VisitorHosts");
    EXPECT_EQ(hosts[0][0], "66.249.73.135");
    EXPECT_EQ(hosts[0][1], "482");
    EXPECT_EQ(hosts[0][3], "4.8");
}

TEST_F(parser_test, events_come_in_order_with_weights_adding_up_to_100)
{
    set_import_options(profile.get(), { sample_log().string() });
    event_recorder recorder;
    ASSERT_EQ(parse(recorder), S_OK) << error_description();

    int weights = 0;
    int last_percent = -1;
    bool task_begun = false;
    for (auto const& event : recorder.events) {
        if (event.id == DISPID_on_task) {
            weights += std::stoi(event.arguments.at(1));
            task_begun = true;
            last_percent = -1;
        } else if (event.id == DISPID_on_sub_percent) {
            EXPECT_TRUE(task_begun);
            int percent = std::stoi(event.arguments.at(0));
            EXPECT_GE(percent, 0);
            EXPECT_LE(percent, 100);
            EXPECT_GE(percent, last_percent) << "progress went back";
            last_percent = percent;
        }
    }
    EXPECT_EQ(weights, 100);
    EXPECT_EQ(recorder.events.front().id, DISPID_on_task);
    EXPECT_EQ(recorder.texts(DISPID_on_task).size(), 3u);
    EXPECT_EQ(recorder.texts(DISPID_on_sub_task).front(), sample_log().string());
    auto information = recorder.texts(DISPID_on_information);
    ASSERT_EQ(information.size(), 1u);
    EXPECT_NE(information[0].find("10000 requests"), std::string::npos) << information[0];
    EXPECT_TRUE(recorder.texts(DISPID_on_error).empty());
}

TEST_F(parser_test, charts_are_pictures_in_a_run_folder_of_the_scratch_folder)
{
    set_import_options(profile.get(), { sample_log().string() });
    event_recorder recorder;
    ASSERT_EQ(parse(recorder), S_OK) << error_description();
    auto data = load_data();
    std::vector<std::string> files;
    for (auto const& chart : data.get_elements_by_tag_name(u"Chart")) {
        std::string file = to_utf8(chart.get_attribute(u"File").value_or(u""));
        files.push_back(fs::path(file).filename().string());
        EXPECT_TRUE(file.starts_with("run-")) << file;
        std::ifstream picture(scratch / file, std::ios::binary);
        char magic[4] {};
        picture.read(magic, 4);
        EXPECT_EQ(std::string(magic + 1, 3), "PNG") << file;
    }
    EXPECT_EQ(files,
        (std::vector<std::string> {
            "monthly.png", "daily.png", "audience.png", "hourly.png", "systems.png", "browsers.png", "status.png" }));
    // A second run keeps its pictures apart.
    ASSERT_EQ(parse(recorder), S_OK) << error_description();
    int run_folders = 0;
    for (auto const& entry : fs::directory_iterator(scratch))
        run_folders += entry.is_directory();
    EXPECT_EQ(run_folders, 2);
}

TEST_F(parser_test, a_refused_event_stops_the_run_and_leaves_no_data)
{
    set_import_options(profile.get(), { sample_log().string() });
    struct refusal {
        const char* what;
        std::function<bool(const recorded_event&)> refuse;
    };
    const refusal refusals[] = {
        { "the first percent while reading", [](auto& e) { return e.id == DISPID_on_sub_percent; } },
        { "the drawing task",
            [](auto& e) { return e.id == DISPID_on_task && e.arguments[0] == "Drawing the charts"; } },
        { "the information", [](auto& e) { return e.id == DISPID_on_information; } },
    };
    for (auto const& c : refusals) {
        event_recorder recorder;
        recorder.refuse = c.refuse;
        EXPECT_EQ(parse(recorder), E_FAIL) << c.what;
        EXPECT_EQ(error_description(), "cancelled by user") << c.what;
        // Nothing follows the refused event.
        EXPECT_TRUE(c.refuse(recorder.events.back())) << c.what;
        EXPECT_FALSE(fs::exists(report_path)) << c.what;
        std::error_code error;
        EXPECT_TRUE(!fs::exists(scratch, error) || fs::is_empty(scratch)) << c.what;
    }
}

TEST_F(parser_test, no_readable_log_fails_and_names_the_patterns)
{
    std::string missing = (folder / "missing.log").string();
    std::string nothing = (folder / "none*.log").string();
    set_import_options(profile.get(), { missing, nothing });
    event_recorder recorder;
    EXPECT_EQ(parse(recorder), E_FAIL);
    EXPECT_EQ(error_description(), "No readable log file found; tried: " + missing + ", " + nothing);
    EXPECT_EQ(recorder.texts(DISPID_on_error),
        std::vector<std::string> { "Cannot read " + missing + ": No such file or directory" });
    EXPECT_FALSE(fs::exists(report_path));
}

TEST_F(parser_test, an_unreadable_file_is_reported_and_the_others_are_read)
{
    auto good = write_log(
        "good.log", { combined_line("10.0.0.1", "17/May/2015:10:00:00 +0000", "GET / HTTP/1.1", 200, "5") });
    std::string missing = (folder / "gone.log").string();
    set_import_options(profile.get(), { missing, good.string() });
    event_recorder recorder;
    ASSERT_EQ(parse(recorder), S_OK) << error_description();
    EXPECT_EQ(recorder.texts(DISPID_on_error).size(), 1u);
    EXPECT_EQ(summary(load_data(), u"Requests"), "1");
}

TEST_F(parser_test, a_profile_without_report_path_fails)
{
    set_import_options(profile.get(), { sample_log().string() });
    ASSERT_EQ(profile->put_report(bstr_t(u"").get()), S_OK);
    event_recorder recorder;
    EXPECT_EQ(parse(recorder), E_FAIL);
    EXPECT_EQ(error_description(), "the profile names no report file");
}

TEST_F(parser_test, sections_follow_the_type_text)
{
    auto log
        = write_log("a.log", { combined_line("10.0.0.1", "17/May/2015:10:00:00 +0000", "GET / HTTP/1.1", 200, "5") });
    set_import_options(profile.get(), { log.string() });
    std::u16string type = u"<ReportType Name=\"Short\" Title=\"Short report\">"
                          u"<Section Id=\"StatusCodes\" Title=\"Answers\"/><Section Id=\"Weather\" Title=\"x\"/>"
                          u"<Section Id=\"Summary\" Title=\"Totals\"/></ReportType>";
    ASSERT_EQ(profile->put_type(bstr_t(type).get()), S_OK);
    event_recorder recorder;
    ASSERT_EQ(parse(recorder), S_OK) << error_description();
    auto data = load_data();
    EXPECT_EQ(data.document_element()->get_attribute(u"Type"), u"Short");
    EXPECT_EQ(data.document_element()->get_attribute(u"Title"), u"Short report");
    std::vector<std::pair<std::string, std::string>> sections;
    for (auto const& section : data.get_elements_by_tag_name(u"Section"))
        sections.emplace_back(to_utf8(*section.get_attribute(u"Id")), to_utf8(*section.get_attribute(u"Title")));
    EXPECT_EQ(sections,
        (std::vector<std::pair<std::string, std::string>> { { "StatusCodes", "Answers" }, { "Summary", "Totals" } }));
    EXPECT_EQ(recorder.texts(DISPID_on_warning),
        std::vector<std::string> { "The report type names the unknown section \"Weather\"; it is left out." });
    // Weights still add up when no chart is drawn.
    int weights = 0;
    for (auto const& event : recorder.events)
        if (event.id == DISPID_on_task)
            weights += std::stoi(event.arguments[1]);
    EXPECT_EQ(weights, 100);
}

} // namespace

namespace {

TEST_F(parser_test, a_long_log_charts_its_last_month_of_days)
{
    std::vector<std::string> lines;
    for (int day = 0; day < 40; ++day) {
        int month = day < 31 ? 1 : 2;
        int date = day < 31 ? day + 1 : day - 30;
        char time[40];
        std::snprintf(time, sizeof time, "%02d/%s/2024:12:00:00 +0000", date, month == 1 ? "Jan" : "Feb");
        lines.push_back(combined_line("10.0.0.1", time, "GET / HTTP/1.1", 200, "10"));
    }
    set_import_options(profile.get(), { write_log("long.log", lines).string() });
    event_recorder recorder;
    ASSERT_EQ(parse(recorder), S_OK) << error_description();
    auto data = load_data();
    EXPECT_EQ(rows(data, "DailyActivity").size(), 40u);
    for (auto const& chart : data.get_elements_by_tag_name(u"Chart")) {
        if (chart.get_attribute(u"File")->ends_with(u"/daily.png")) {
            EXPECT_EQ(chart.get_attribute(u"Title"), u"Hits and visitors per day (last 31 days)");
            EXPECT_GT(std::stoi(to_utf8(*chart.get_attribute(u"Width"))), 640);
        }
    }
}

} // namespace
