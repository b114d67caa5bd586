// The period and the fixed bounds of the import options, through the runtime: they narrow the
// profile's time range, and the report data states the stretch it covers.
#include <cstdlib>
#include <ctime>

#include "support/parser_fixture.h"

namespace {

// A log time of the combined format for an instant, in UTC.
std::string log_time(std::time_t instant)
{
    std::tm fields {};
    gmtime_r(&instant, &fields);
    char text[64];
    std::strftime(text, sizeof text, "%d/%b/%Y:%H:%M:%S +0000", &fields);
    return text;
}

std::string line_at(std::time_t instant)
{
    return combined_line("192.0.2.7", log_time(instant), "GET / HTTP/1.1", 200, "100");
}

// Local midnight `days` days from today.
std::time_t local_midnight(int days)
{
    std::time_t now = std::time(nullptr);
    std::tm fields {};
    localtime_r(&now, &fields);
    fields.tm_mday += days;
    fields.tm_hour = fields.tm_min = fields.tm_sec = 0;
    fields.tm_isdst = -1;
    return std::mktime(&fields);
}

TEST_F(parser_test, fixed_bounds_narrow_the_time_range)
{
    // 2015-05-17 10:00:00Z and every half hour after it.
    const std::time_t start = 1431856800;
    std::vector<std::string> lines;
    for (int step = 0; step < 6; ++step)
        lines.push_back(line_at(start + step * 1800));
    auto log = write_log("fixed.log", lines);
    struct bounds_case {
        const char* what;
        std::string attributes;
        LONG kind;
        const char* requests;
        bool open_end;
    };
    const bounds_case cases[] = {
        { "both ends count", "From=\"2015-05-17T12:30:00+02:00\" To=\"2015-05-17T11:30:00Z\"", trAll, "3", false },
        { "only a start", "From=\"2015-05-17T07:00:00-05:00\"", trAll, "2", true },
        { "nothing to narrow", "", trAll, "6", true },
        // The profile's range narrows too: the week before now holds none of 2015.
        { "the profile's range still counts", "From=\"2015-05-17T10:00:00Z\"", trWeekBefore, "0", false },
    };
    for (const auto& c : cases) {
        auto options = make_import_options(
            "<ImportOptions " + c.attributes + "><LogFile Path=\"" + log.string() + "\"/></ImportOptions>");
        ASSERT_EQ(profile->put_import_options(options.get()), S_OK);
        auto range = create_instance<ITimeRange>(CLSID_TimeRange);
        ASSERT_EQ(range->put_id(c.kind), S_OK);
        ASSERT_EQ(profile->put_time_range(range.get()), S_OK);
        event_recorder recorder;
        ASSERT_EQ(parse(recorder), S_OK) << c.what << ": " << error_description();
        auto data = load_data();
        EXPECT_EQ(summary(data, u"Requests"), c.requests) << c.what;
        EXPECT_EQ(data.document_element()->get_attribute(u"To")->empty(), c.open_end) << c.what;
    }
}

TEST_F(parser_test, periods_count_the_complete_days_before_today)
{
    // Lines at the edges of yesterday and of today, in the local zone.
    const std::time_t yesterday = local_midnight(-1);
    const std::time_t today = local_midnight(0);
    auto log = write_log("period.log",
        { line_at(yesterday - 1), line_at(yesterday), line_at(yesterday + 3600), line_at(today - 1), line_at(today) });
    std::tm day {};
    localtime_r(&yesterday, &day);
    char first[32], last[32];
    std::strftime(first, sizeof first, "%Y-%m-%dT00:00:00", &day);
    std::strftime(last, sizeof last, "%Y-%m-%dT23:59:59", &day);
    struct period_case {
        const char* period;
        const char* requests;
        std::u16string from, to; // what the report states it covers
    };
    const period_case cases[] = {
        { "yesterday", "3", to_utf16(first), to_utf16(last) },
        { "", "5", u"", u"" },
    };
    for (const auto& c : cases) {
        auto options = make_import_options("<ImportOptions Period=\"" + std::string(c.period) + "\"><LogFile Path=\""
            + log.string() + "\"/></ImportOptions>");
        ASSERT_EQ(profile->put_import_options(options.get()), S_OK);
        event_recorder recorder;
        ASSERT_EQ(parse(recorder), S_OK) << c.period << ": " << error_description();
        auto data = load_data();
        EXPECT_EQ(summary(data, u"Requests"), c.requests) << c.period;
        EXPECT_EQ(data.document_element()->get_attribute(u"From").value_or(u""), c.from) << c.period;
        EXPECT_EQ(data.document_element()->get_attribute(u"To").value_or(u""), c.to) << c.period;
    }
}

} // namespace

namespace {

// A scheduled report of nothing says so: an empty log, and a report without any request.
TEST_F(parser_test, an_empty_log_and_an_empty_report_are_warned_of)
{
    auto empty = write_log("empty.log", {});
    auto full = write_log("full.log", { line_at(1431856800) });
    struct warning_case {
        const char* what;
        std::vector<std::string> logs;
        std::vector<std::string> warnings;
    };
    const warning_case cases[] = {
        { "only an empty log", { empty.string() },
            { empty.string() + ": the log is empty",
                "No request lies in the report's time range; the report is empty." } },
        { "an empty log beside another", { empty.string(), full.string() }, { empty.string() + ": the log is empty" } },
        { "requests", { full.string() }, {} },
    };
    for (const auto& c : cases) {
        set_import_options(profile.get(), c.logs);
        event_recorder recorder;
        ASSERT_EQ(parse(recorder), S_OK) << c.what << ": " << error_description();
        EXPECT_EQ(recorder.texts(DISPID_on_warning), c.warnings) << c.what;
    }
}

} // namespace
