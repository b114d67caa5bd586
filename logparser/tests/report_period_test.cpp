// The report periods of the import options against a fixed clock in a zone with daylight saving
// time, and the date-times with offset that fix a report's bounds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "options/report_period.h"
#include "platform/com_error.h"

namespace logparser {
namespace {

class report_period_test : public ::testing::Test {
protected:
    report_period_test()
    {
        if (const char* zone = std::getenv("TZ"))
            saved_zone = zone;
        // Summer time begins on 31 March 2024 and ends on 27 October 2024 there.
        setenv("TZ", "Europe/Berlin", 1);
        tzset();
    }
    ~report_period_test() override
    {
        if (saved_zone.empty())
            unsetenv("TZ");
        else
            setenv("TZ", saved_zone.c_str(), 1);
        tzset();
    }

    // A local wall-clock time, "2024-03-31 12:00".
    static std::time_t local(const std::string& text)
    {
        std::tm fields {};
        EXPECT_NE(strptime(text.c_str(), "%Y-%m-%d %H:%M", &fields), nullptr) << text;
        fields.tm_isdst = -1;
        return std::mktime(&fields);
    }

    // An instant as local wall-clock time with milliseconds, "2024-03-30 23:59:59.999".
    static std::string wall_clock(std::int64_t instant_ms)
    {
        const std::time_t seconds = static_cast<std::time_t>(instant_ms / 1000);
        std::tm fields {};
        localtime_r(&seconds, &fields);
        char text[64];
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
        return std::string(text) + "." + std::to_string(1000 + instant_ms % 1000).substr(1);
    }

    std::string saved_zone;
};

TEST_F(report_period_test, periods_are_complete_calendar_periods_before_today)
{
    struct period_case {
        report_period period;
        const char* now;
        const char* start;
        const char* end;
        double hours; // from start to end
    };
    const period_case cases[] = {
        { report_period::yesterday, "2024-03-01 10:00", "2024-02-29 00:00:00.000", "2024-02-29 23:59:59.999", 24 },
        { report_period::yesterday, "2024-01-01 00:30", "2023-12-31 00:00:00.000", "2023-12-31 23:59:59.999", 24 },
        // The day summer time began had 23 hours; the day it ended 25.
        { report_period::yesterday, "2024-04-01 08:00", "2024-03-31 00:00:00.000", "2024-03-31 23:59:59.999", 23 },
        { report_period::yesterday, "2024-10-28 08:00", "2024-10-27 00:00:00.000", "2024-10-27 23:59:59.999", 25 },
        // Weeks begin on Sunday.
        { report_period::previous_week, "2024-06-16 09:00", "2024-06-09 00:00:00.000", "2024-06-15 23:59:59.999",
            7 * 24 },
        { report_period::previous_week, "2024-06-15 23:59", "2024-06-02 00:00:00.000", "2024-06-08 23:59:59.999",
            7 * 24 },
        { report_period::previous_week, "2024-01-03 12:00", "2023-12-24 00:00:00.000", "2023-12-30 23:59:59.999",
            7 * 24 },
        { report_period::previous_week, "2024-04-03 12:00", "2024-03-24 00:00:00.000", "2024-03-30 23:59:59.999",
            7 * 24 },
        { report_period::previous_month, "2024-03-31 23:00", "2024-02-01 00:00:00.000", "2024-02-29 23:59:59.999",
            29 * 24 },
        { report_period::previous_month, "2024-01-15 12:00", "2023-12-01 00:00:00.000", "2023-12-31 23:59:59.999",
            31 * 24 },
        { report_period::previous_month, "2024-11-01 00:00", "2024-10-01 00:00:00.000", "2024-10-31 23:59:59.999",
            31 * 24 + 1 },
    };
    for (const auto& c : cases) {
        const instant_bounds bounds = period_bounds(c.period, local(c.now));
        const std::string what = std::string(period_name(c.period)) + " at " + c.now;
        ASSERT_TRUE(bounds.start_ms && bounds.end_ms) << what;
        EXPECT_EQ(wall_clock(*bounds.start_ms), c.start) << what;
        EXPECT_EQ(wall_clock(*bounds.end_ms), c.end) << what;
        EXPECT_EQ(*bounds.end_ms + 1 - *bounds.start_ms, static_cast<std::int64_t>(c.hours * 3600 * 1000)) << what;
    }
    const instant_bounds open = period_bounds(report_period::none, local("2024-06-16 09:00"));
    EXPECT_FALSE(open.start_ms);
    EXPECT_FALSE(open.end_ms);
}

TEST_F(report_period_test, period_names_and_what_else_is_refused)
{
    for (auto period :
        { report_period::none, report_period::yesterday, report_period::previous_week, report_period::previous_month })
        EXPECT_EQ(parse_period_name(period_name(period)), period);
    for (const char* name : { "Yesterday", "last-week", "previous_month", " yesterday" }) {
        try {
            parse_period_name(name);
            ADD_FAILURE() << name;
        } catch (const com_error& error) {
            EXPECT_EQ(error.code(), E_INVALIDARG);
            EXPECT_EQ(std::string(error.what()),
                "unknown period: " + std::string(name) + " (yesterday, previous-week or previous-month)");
        }
    }
}

TEST_F(report_period_test, fixed_bounds_are_instants_with_their_offset)
{
    constexpr std::int64_t june_first_utc = 1717200000000; // 2024-06-01T00:00:00Z
    struct instant_case {
        const char* text;
        std::int64_t expected;
    };
    const instant_case cases[] = {
        { "2024-06-01T00:00:00+02:00", june_first_utc - 2 * 3600 * 1000 },
        { "2024-06-01T00:00Z", june_first_utc },
        { "2024-06-01T00:00:00.25-0500", june_first_utc + 5 * 3600 * 1000 + 250 },
        { "2024-06-01T00:00:00,5+00:00", june_first_utc + 500 },
        { "2024-06-01T00:00:00.123456+00:00", june_first_utc + 123 },
        { "2024-02-29T23:59:59+05:30", 1709231399000 },
        { "1969-12-31T23:59:59Z", -1000 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_iso_instant(c.text), c.expected) << c.text;

    for (const char* text :
        { "2024-06-01T00:00:00", "2024-06-01", "2024-06-01 00:00Z", "2024-02-30T00:00Z", "2023-02-29T00:00Z",
            "2024-06-01T24:00Z", "2024-06-01T00:60Z", "2024-06-01T00:00:00+2:00", "2024-06-01T00:00:00+24:00",
            "2024-06-01T00:00:00Zjunk", "2024-06-01T00:00:00.+00:00", "", "24-06-01T00:00Z" }) {
        try {
            parse_iso_instant(text);
            ADD_FAILURE() << text;
        } catch (const com_error& error) {
            EXPECT_EQ(error.code(), E_INVALIDARG) << text;
            EXPECT_EQ(std::string(error.what()),
                "not a date-time with an offset (such as 2024-06-01T00:00:00+02:00): " + std::string(text));
        }
    }
}

TEST_F(report_period_test, bounds_narrow_each_other)
{
    const instant_bounds open;
    const instant_bounds range { 100, 200 };
    struct narrow_case {
        instant_bounds a, b;
        std::optional<std::int64_t> start, end;
    };
    const narrow_case cases[] = {
        { open, open, std::nullopt, std::nullopt },
        { open, range, 100, 200 },
        { range, open, 100, 200 },
        { range, { 150, std::nullopt }, 150, 200 },
        { range, { 50, 300 }, 100, 200 },
        { range, { 120, 180 }, 120, 180 },
        { { std::nullopt, 150 }, { 120, std::nullopt }, 120, 150 },
    };
    for (const auto& c : cases) {
        const instant_bounds both = intersect(c.a, c.b);
        EXPECT_EQ(both.start_ms, c.start);
        EXPECT_EQ(both.end_ms, c.end);
    }
}

} // namespace
} // namespace logparser
