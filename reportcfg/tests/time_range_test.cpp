// The time range: the calendar rules of each kind, the class through the runtime, and its XML.
#include <cmath>
#include <cstdio>

#include "options/time_range_math.h"
#include "platform/xml.h"
#include "reportcfg/ipersistxml.h"
#include "reportcfg/itimerange.h"
#include "support/component_fixture.h"

using namespace reportcfg;

namespace {

// Reads "Y-M-D h:m:s.ms", with milliseconds 0 when the fraction is absent; the day-of-week field
// is left 0, so the week cases below only pass if the weekday comes from the date itself.
SYSTEMTIME parse_time(const char* text)
{
    SYSTEMTIME time {};
    int y, mo, d, h, mi, s, ms = 0;
    std::sscanf(text, "%d-%d-%d %d:%d:%d.%d", &y, &mo, &d, &h, &mi, &s, &ms);
    time = { static_cast<WORD>(y), static_cast<WORD>(mo), 0, static_cast<WORD>(d), static_cast<WORD>(h),
        static_cast<WORD>(mi), static_cast<WORD>(s), static_cast<WORD>(ms) };
    return time;
}

// The two infinities and zero are named before conversion because they are not calendar times; a
// conversion failure shows as "invalid".
std::string format_date(DATE date)
{
    if (date == DATE_NEG_INFINITY)
        return "-inf";
    if (date == DATE_POS_INFINITY)
        return "+inf";
    if (date == 0.0)
        return "zero";
    SYSTEMTIME t {};
    if (!VariantTimeToSystemTime(date, &t))
        return "invalid";
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", t.wYear, t.wMonth, t.wDay, t.wHour,
        t.wMinute, t.wSecond, t.wMilliseconds);
    return text;
}

// The expected end is not stored but derived in the test: +inf for trAll, zero for trCustom and
// 42, and otherwise the given now.
struct bounds_case {
    LONG kind;
    const char* now;
    const char* start;
};

// 2024-06-16 is a Sunday, 2024-06-15 a Saturday.
const bounds_case bounds_cases[] = {
    { trAll, "2024-06-12 10:00:00.000", "-inf" },
    { trHourBefore, "2024-06-12 00:30:00.250", "2024-06-11 23:30:00.250" },
    { trDayBefore, "2024-03-01 08:00:00.000", "2024-02-29 08:00:00.000" },
    { trWeekBefore, "2024-01-03 12:00:00.000", "2023-12-27 12:00:00.000" },
    { trMonthBefore, "2024-03-31 10:00:00.000", "2024-02-29 10:00:00.000" },
    { trMonthBefore, "2023-03-31 10:00:00.000", "2023-02-28 10:00:00.000" },
    { trMonthBefore, "2024-01-15 08:30:00.000", "2023-12-15 08:30:00.000" },
    { trLastHour, "2024-06-12 14:59:59.999", "2024-06-12 14:00:00.000" },
    { trLastDay, "2024-06-12 14:59:59.999", "2024-06-12 00:00:00.000" },
    { trLastWeek, "2024-06-16 09:00:00.000", "2024-06-16 00:00:00.000" },
    { trLastWeek, "2024-06-15 23:59:59.000", "2024-06-09 00:00:00.000" },
    { trLastWeek, "2024-01-02 09:00:00.000", "2023-12-31 00:00:00.000" },
    { trLastMonth, "2024-06-01 07:00:00.000", "2024-06-01 00:00:00.000" },
    { trLastMonth, "2024-06-30 07:00:00.000", "2024-06-01 00:00:00.000" },
    { trCustom, "2024-06-12 10:00:00.000", "zero" },
    { 42, "2024-06-12 10:00:00.000", "zero" },
};

TEST(time_range, bounds_follow_the_calendar_rules_of_each_kind)
{
    for (auto const& c : bounds_cases) {
        auto now = parse_time(c.now);
        // Worked examples from the table: trMonthBefore from 2024-03-31 clamps to 2024-02-29 and
        // from 2023-03-31 to 2023-02-28; trLastWeek on Saturday 2024-06-15 goes back to Sunday
        // 2024-06-09, while on Sunday 2024-06-16 it starts at that day's midnight, so weeks begin
        // on Sunday.
        auto bounds = calculate_bounds(c.kind, now);
        EXPECT_EQ(format_date(bounds.start), c.start) << "kind " << c.kind << " at " << c.now;
        std::string expected_end = c.kind == trAll ? "+inf" : (c.kind == trCustom || c.kind == 42) ? "zero" : c.now;
        EXPECT_EQ(format_date(bounds.end), expected_end) << "kind " << c.kind << " at " << c.now;
    }
}

// Both pointers refer to one new object per test, so values put through range are what persist
// saves.
class time_range_object : public component_test {
protected:
    com_ptr<ITimeRange> range = create_instance<ITimeRange>(CLSID_TimeRange);
    com_ptr<IPersistXML> persist = range.query<IPersistXML>();

    LONG kind()
    {
        // Each getter helper starts from -1 so that a getter which fails without writing shows in
        // the value as well as in the EXPECT.
        LONG value = -1;
        EXPECT_EQ(range->get_id(&value), S_OK);
        return value;
    }
    DATE start()
    {
        DATE value = -1;
        EXPECT_EQ(range->get_start(&value), S_OK);
        return value;
    }
    DATE end()
    {
        DATE value = -1;
        EXPECT_EQ(range->get_end(&value), S_OK);
        return value;
    }
};

TEST_F(time_range_object, starts_custom_and_calculates_against_the_local_clock)
{
    EXPECT_EQ(kind(), trCustom);
    EXPECT_EQ(start(), 0.0);
    EXPECT_EQ(end(), 0.0);

    range->put_start(1234.5);
    range->put_end(2345.5);
    ASSERT_EQ(range->calculate(), S_OK);
    // For trCustom, calculate resets start and end to 0 instead of keeping the stored 1234.5 and
    // 2345.5.
    EXPECT_EQ(start(), 0.0) << "trCustom discards what was stored";
    EXPECT_EQ(end(), 0.0);

    ASSERT_EQ(range->put_id(trAll), S_OK);
    ASSERT_EQ(range->calculate(), S_OK);
    EXPECT_EQ(start(), DATE_NEG_INFINITY);
    EXPECT_EQ(end(), DATE_POS_INFINITY);

    ASSERT_EQ(range->put_id(trLastDay), S_OK);
    ASSERT_EQ(range->calculate(), S_OK);
    // trLastDay starts at the whole-day part of end, which is midnight today; an end above 40000
    // days shows a real current date was used rather than zero.
    EXPECT_EQ(start(), std::floor(end())) << "today at midnight, and now";
    EXPECT_GT(end(), 40000.0);

    // put_id accepts 42 even though it has no name, and calculate gives it a zero start, as it
    // does for trCustom.
    ASSERT_EQ(range->put_id(42), S_OK);
    EXPECT_EQ(kind(), 42);
    ASSERT_EQ(range->calculate(), S_OK);
    EXPECT_EQ(start(), 0.0);
}

TEST_F(time_range_object, getters_refuse_a_missing_result_place_without_error_information)
{
    EXPECT_EQ(range->get_id(nullptr), E_POINTER);
    EXPECT_EQ(range->get_start(nullptr), E_POINTER);
    EXPECT_EQ(range->get_end(nullptr), E_POINTER);
    BSTR* no_name = nullptr;
    EXPECT_EQ(persist->GetTagName(no_name), E_POINTER);
    // E_POINTER here is a bare return code, so the thread's error information must still be unset.
    EXPECT_FALSE(take_error_info()) << "refused before the guard, without error information";
}

class time_range_xml : public time_range_object {
protected:
    xml::element_t element(const char16_t* text)
    {
        EXPECT_TRUE(document.load_xml(std::u16string_view(text)));
        return *document.document_element();
    }
    xml::document_t document;
};

TEST_F(time_range_xml, every_kind_name_round_trips)
{
    // Kinds 0 to 9 are the named ones. Each is saved, its Id is compared with the name at the same
    // index, and it is loaded into a fresh object to show that the name maps back to the same
    // number.
    for (LONG value = 0; value < 10; ++value) {
        ASSERT_EQ(range->put_id(value), S_OK);
        auto saved = element(u"<TimeRange/>");
        ASSERT_EQ(persist->save(&saved), S_OK);
        EXPECT_EQ(saved.get_attribute(u"Id"), std::u16string(time_range_names[static_cast<std::size_t>(value)]));

        auto fresh = create_instance<IPersistXML>(CLSID_TimeRange);
        ASSERT_EQ(fresh->load(&saved), S_OK);
        LONG loaded = -1;
        fresh.query<ITimeRange>()->get_id(&loaded);
        EXPECT_EQ(loaded, value);
    }
    bstr_t tag;
    ASSERT_EQ(persist->GetTagName(tag.put()), S_OK);
    EXPECT_EQ(tag.view(), u"TimeRange");
}

TEST_F(time_range_xml, load_sets_only_the_kind)
{
    range->put_start(100.25);
    range->put_end(200.75);
    // The tag is Anything because load reads the Id attribute whatever the element is called;
    // start and end keep 100.25 and 200.75.
    auto saved = element(u"<Anything Id=\"trLastWeek\"/>");
    ASSERT_EQ(persist->load(&saved), S_OK);
    EXPECT_EQ(kind(), trLastWeek);
    EXPECT_EQ(start(), 100.25);
    EXPECT_EQ(end(), 200.75);
}

TEST_F(time_range_xml, an_unknown_id_fails_and_leaves_the_kind)
{
    range->put_id(trLastMonth);
    // Name matching is case-sensitive (trlastweek), and a missing or empty Id fails the same way;
    // after each failure the kind must still be trLastMonth.
    for (const char16_t* text : { u"<TimeRange Id=\"trlastweek\"/>", u"<TimeRange/>", u"<TimeRange Id=\"\"/>" }) {
        auto saved = element(text);
        EXPECT_EQ(persist->load(&saved), E_FAIL) << to_utf8(text);
        // last_error takes the record and so clears it before the next iteration checks again.
        auto error = last_error();
        EXPECT_EQ(error.description, u"unknown id");
        EXPECT_EQ(error.source, u"TimeRange.load");
        EXPECT_EQ(error.iid, IPersistXML::iid);
        EXPECT_EQ(kind(), trLastMonth);
    }
}

TEST_F(time_range_xml, a_kind_outside_the_table_is_refused_by_save)
{
    // The values -1, 10 and 42 lie outside the 0 to 9 name table; put_id takes them, but save
    // returns E_FAIL, writes no Id and keeps the kind.
    for (LONG value : { -1L, 10L, 42L }) {
        range->put_id(value);
        auto saved = element(u"<TimeRange/>");
        EXPECT_EQ(persist->save(&saved), E_FAIL) << value;
        auto error = last_error();
        EXPECT_EQ(to_utf8(error.description),
            "cannot save time range kind " + std::to_string(value)
                + ": only kinds 0 (trCustom) to 9 (trLastMonth) have a name");
        EXPECT_EQ(error.source, u"TimeRange.save");
        EXPECT_FALSE(saved.get_attribute(u"Id").has_value()) << value;
        EXPECT_EQ(kind(), value);
    }
}

} // namespace
