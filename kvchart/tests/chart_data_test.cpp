/*
 * Checks chart_data_t on its own, with nothing drawn: its defaults, the value range and its tick
 * count, series handles and points, x labels, clearing, the quadrant found from the signs of the
 * points, and series sums. Failures are checked by the exact text of the exception thrown. Each
 * refused call is also checked to leave the earlier state as it was.
 */
#include "data/chart_data.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Runs f and returns the text of the exception of type E it throws ("" when none).
template <class E, class F> std::string error_of(F f)
{
    // An exception of another type is not caught here and leaves the test. When nothing is thrown
    // the result is the empty text, which no expected message matches.
    try {
        f();
    } catch (const E& error) {
        return error.what();
    }
    return "";
}

} // namespace

TEST(chart_data, defaults_match_a_new_chart)
{
    chart_data_t data;
    EXPECT_EQ(data.title_font_size, 18.0f);
    EXPECT_EQ(data.value_min, 0);
    EXPECT_EQ(data.value_max, 100);
    EXPECT_EQ(data.value_step, 10);
    EXPECT_EQ(data.tick_count, 10u);
    EXPECT_EQ(data.quadrant, 1);
    EXPECT_FALSE(data.show_legend);
    EXPECT_FALSE(data.show_grid);
}

// tick_count is the range divided by the step, rounded up: 105 / 10 gives 11 and 100 / 30 gives 4,
// while 90 / 30 and 100 / 25 divide exactly; equal ends give 0 ticks and are accepted.
TEST(chart_data, tick_count_rounds_up_to_cover_the_range)
{
    struct range_case {
        int min, max, step;
        unsigned ticks;
    };
    const range_case cases[] = { { 0, 100, 10, 10 }, { 0, 105, 10, 11 }, { 0, 100, 30, 4 }, { 0, 90, 30, 3 },
        { -50, 50, 25, 4 }, { 7, 7, 5, 0 } };
    for (auto const& c : cases) {
        chart_data_t data;
        data.set_value_range(c.min, c.max, c.step);
        EXPECT_EQ(data.tick_count, c.ticks) << c.min << ".." << c.max << " step " << c.step;
    }
}

TEST(chart_data, unusable_ranges_are_refused_and_the_old_one_stays)
{
    // A zero step, a minimum above the maximum and a negative step are each refused.
    const int bad[][3] = { { 0, 100, 0 }, { 100, 0, 10 }, { 0, 100, -10 } };
    for (auto const& r : bad) {
        chart_data_t data;
        data.set_value_range(0, 50, 5);
        EXPECT_EQ(error_of<std::invalid_argument>([&] { data.set_value_range(r[0], r[1], r[2]); }),
            "not a valid value range");
        EXPECT_EQ(data.value_max, 50);
        EXPECT_EQ(data.value_step, 5);
        EXPECT_EQ(data.tick_count, 10u);
    }
}

TEST(chart_data, handles_are_nonzero_distinct_and_die_with_their_series)
{
    chart_data_t data;
    auto a = data.add_series(u"a");
    auto b = data.add_series(u"a"); // names need not be unique
    EXPECT_NE(a, 0u);
    EXPECT_NE(b, 0u);
    EXPECT_NE(a, b);
    // Once removed, the handle fails as invalid_argument where a series is used, and as
    // out_of_range when it is removed again.
    data.remove_series(a);
    EXPECT_EQ(error_of<std::invalid_argument>([&] { data.add_point(a, 0, 1); }), "not a valid series handle");
    EXPECT_EQ(error_of<std::invalid_argument>([&] { data.get_point(a, 0); }), "not a valid series handle");
    EXPECT_EQ(error_of<std::out_of_range>([&] { data.remove_series(a); }), "this series not present");
    auto c = data.add_series(u"c");
    // Only distinctness from the live handle b is checked, not from the removed a.
    EXPECT_NE(c, b);
    EXPECT_EQ(data.series_list.back()->name, u"c");
}

TEST(chart_data, first_value_of_an_x_stays_and_max_point_count_only_grows)
{
    chart_data_t data;
    auto s = data.add_series(u"s");
    data.add_point(s, 3, 5);
    // The second value at x 3 is ignored; it neither replaces nor adds to the first.
    data.add_point(s, 3, 9);
    EXPECT_EQ(data.get_point(s, 3), 5);
    EXPECT_EQ(data.point_count(s), 1u);
    EXPECT_EQ(data.get_point(s, 4), 0); // absent reads as 0

    auto big = data.add_series(u"big");
    for (int x = 0; x < 4; ++x)
        data.add_point(big, x, x);
    EXPECT_EQ(data.max_point_count, 4u);
    // max_point_count only rises: removing the longest series keeps 4, and only clear_data sets it
    // back to 0.
    data.remove_series(big);
    EXPECT_EQ(data.max_point_count, 4u);
    data.clear_data();
    EXPECT_EQ(data.max_point_count, 0u);
}

TEST(chart_data, x_labels_gain_alpha_only_when_they_have_none)
{
    chart_data_t data;
    data.set_x_label(0, true, 0x00123456, false, u"");
    data.set_x_label(1, true, 0x80123456, true, u"half");
    // A record is stored even with neither colour nor text, unlike a lookup of an unknown x, which
    // returns opaque black with empty text.
    data.set_x_label(2, false, 0, false, u""); // neither part: a default record is stored
    EXPECT_EQ(data.get_x_label(0).color, 0xFF123456u);
    EXPECT_EQ(data.get_x_label(1).color, 0x80123456u);
    EXPECT_EQ(data.get_x_label(1).text, u"half");
    EXPECT_EQ(data.x_labels.count(2), 1u);
    EXPECT_EQ(data.get_x_label(9).color, 0xFF000000u);
    EXPECT_TRUE(data.get_x_label(9).text.empty());
    EXPECT_EQ(data.x_labels.count(9), 0u); // a lookup stores nothing

    data.set_x_label(1, false, 0, true, u"renamed"); // colour kept
    EXPECT_EQ(data.get_x_label(1).color, 0x80123456u);
    data.remove_x_label(1);
    // A second removal of the same x fails as out_of_range.
    EXPECT_EQ(error_of<std::out_of_range>([&] { data.remove_x_label(1); }), "not data at this x");
}

TEST(chart_data, clear_keeps_title_captions_and_range)
{
    chart_data_t data;
    data.title = u"t";
    data.value_caption = u"v";
    data.category_caption = u"c";
    data.set_value_range(0, 40, 10);
    data.add_point(data.add_series(u"s"), 0, 1);
    data.set_x_label(0, true, 1, false, u"");
    data.clear_data();
    EXPECT_TRUE(data.series_list.empty());
    EXPECT_TRUE(data.x_labels.empty());
    EXPECT_EQ(data.title, u"t");
    EXPECT_EQ(data.value_caption, u"v");
    EXPECT_EQ(data.category_caption, u"c");
    EXPECT_EQ(data.value_max, 40);
}

TEST(chart_data, quadrant_follows_the_signs_of_every_point)
{
    struct quadrant_case {
        int x, value, quadrant;
    };
    // A negative x alone gives mode 2, a negative value alone mode 3, and both give mode 4. The
    // odd point sits in the second series at an x that is not the smallest, so every point of
    // every series has to be looked at.
    const quadrant_case cases[] = { { 5, 5, 1 }, { -1, 5, 2 }, { 5, -1, 3 }, { -1, -1, 4 } };
    for (auto const& c : cases) {
        chart_data_t data;
        auto s = data.add_series(u"s");
        data.add_point(s, 0, 1);
        data.add_point(s, 10, 2);
        auto t = data.add_series(u"t");
        data.add_point(t, 0, 3);
        data.add_point(t, c.x, c.value); // not at the smallest x, and in the second series
        data.detect_quadrant();
        EXPECT_EQ(data.quadrant, c.quadrant) << c.x << ", " << c.value;
    }
    chart_data_t empty;
    empty.quadrant = 4;
    // With no points the mode goes back to 1, whatever it was before.
    empty.detect_quadrant();
    EXPECT_EQ(empty.quadrant, 1);
}

TEST(chart_data, series_sum_adds_all_values)
{
    chart_data_t data;
    auto s = data.add_series(u"s");
    EXPECT_EQ(chart_data_t::series_sum(data.find_series(s)), 0);
    data.add_point(s, 0, 1);
    data.add_point(s, 1, 3);
    data.add_point(s, 7, -2);
    // 1 + 3 - 2 = 2: negative values count as they are.
    EXPECT_EQ(chart_data_t::series_sum(data.find_series(s)), 2);
}
