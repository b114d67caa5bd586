// The drawing sequence's title and legend steps and the legend texts of the graph kinds.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include <cmath>
#include <tuple>

#include "axes/axis_base.h"
#include "data/chart_data.h"
#include "graphs/pie_graph.h"
#include "kvchart/kvchart.h"
#include "platform/window_handles.h"
#include "testing/images.h"
#include "testing/message_boxes.h"
#include "window/chart.h"

namespace {

// Holds everything one drawing needs. Members are initialised in declaration order, so `data`
// already exists when the graph is made with its address, and `bitmap` exists before the
// constructor body builds `graphics` on it.
struct drawn_chart {
    drawn_chart(std::uint32_t kind, int w, int h)
        : graph(make_graph(kind, &data))
        , bitmap(w, h)
        , width(w)
        , height(h)
    {
        // The graphics object draws into `bitmap`, so whatever `render` paints lands there and can
        // be read back as pixels.
        graphics = gfx::graphics_t::from_image(bitmap);
    }
    // Paints the whole chart at the stored size, then snapshots the bitmap into `image`. Changes
    // made to `data` or the graph afterwards are not visible in `image` until `render` is called
    // again.
    void render()
    {
        graph->render(*graphics, width, height);
        image = from_bitmap(bitmap);
    }
    // Measures with the same graphics object and the axis code's Arial font, so expected positions
    // follow the real font metrics rather than fixed pixel counts.
    gfx::rect_f measure(std::u16string_view text, float size, int style)
    {
        return graphics->measure_string(text, axis_base::arial(size, style), {}, nullptr);
    }

    chart_data_t data;
    std::shared_ptr<graph_base> graph;
    gfx::bitmap_t bitmap;
    std::unique_ptr<gfx::graphics_t> graphics;
    int width, height;
    test_image image;
};

// Reports whether any pixel in the half-open rectangle [left, right) × [top, bottom) is anything
// but opaque white; an empty or inverted rectangle gives false.
bool has_ink(const test_image& image, int left, int top, int right, int bottom)
{
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            if (image.at(x, y) != 0xFFFFFFFF)
                return true;
    return false;
}

} // namespace

TEST(graph_base, short_title_is_centred_at_18_points_and_takes_its_room)
{
    drawn_chart chart(CHS_BAR, 600, 300);
    chart.data.title = u"Hits";
    chart.render();
    auto title = chart.measure(u"Hits", 18, gfx::font_style_bold);
    // The title's box starts at y 10, so its bottom is 10 plus the measured height. With a title
    // 27 pixels high, bottom is 37 and the plot height is 300 - 58 - 5 - 37 = 200.
    int bottom = static_cast<int>(10 + title.height);
    EXPECT_EQ(chart.graph->axis->plot_height, 300 - 58 - 5 - bottom);
    // The 600-pixel chart is centred at x 300, so ink may lie within half the measured width on
    // either side; the checks beside it leave one pixel of slack.
    int half = static_cast<int>(title.width / 2);
    EXPECT_TRUE(has_ink(chart.image, 300 - half, 10, 300 + half, bottom));
    EXPECT_FALSE(has_ink(chart.image, 0, 10, 300 - half - 1, bottom)); // nothing left of it
    EXPECT_FALSE(has_ink(chart.image, 300 + half + 1, 10, 600, bottom));
    EXPECT_FALSE(has_ink(chart.image, 0, 0, 600, 10)); // it hangs below y 10
}

// A title measured too wide for 200 pixels even at 8 points takes no room, so the plot height
// stays the untitled 300 - 58 - 5.
TEST(graph_base, a_title_too_wide_at_8_points_is_left_out)
{
    drawn_chart chart(CHS_BAR, 200, 300);
    chart.data.title = u"A title far too long for a chart only two hundred pixels wide";
    chart.render();
    EXPECT_EQ(chart.graph->axis->plot_height, 300 - 58 - 5);
    // Starts two pixels right of the axis origin, because the value axis line reaches up to y 5
    // and would otherwise count as ink in the title band.
    int right_of_axis = chart.graph->axis->origin_x + 2; // the value axis reaches up to y 5
    EXPECT_FALSE(has_ink(chart.image, right_of_axis, 0, 200, 40));
}

// The window procedure shows an exception in the "Unexpected Error" box; a drawing that fails
// must therefore throw rather than leave a blank chart.
TEST(graph_base, a_drawing_that_fails_throws_with_the_reason)
{
    ASSERT_EQ(InitKvChartControls(), 1);
    window_ptr window(
        CreateWindowExA(0, KVCHART_CLASS_NAME, "", 0, 0, 0, 300, 100, nullptr, nullptr, nullptr, nullptr));
    ASSERT_TRUE(window);
    chart_data_t data;
    auto graph = make_graph(CHS_BAR, &data);
    // The device context is taken while the window still exists; destroying the window afterwards
    // leaves a context without a surface.
    window_dc_t dc(window.get());
    // The context outlives its window: there is no surface left to draw on.
    window.reset();
    // Only `std::runtime_error` is caught, so any other exception type escapes and fails the test.
    // A drawing that does not throw is reported by `ADD_FAILURE`.
    try {
        graph->draw_to_dc(dc.get(), 300, 100);
        ADD_FAILURE() << "drew on a surface that does not exist";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "the chart cannot be drawn: the device context has no surface");
    }
}

TEST(graph_base, legend_box_entries_and_swatches)
{
    drawn_chart chart(CHS_BAR, 600, 300);
    chart.data.show_legend = true;
    auto s = chart.data.add_series(u"s");
    const char16_t* names[] = { u"one", u"two", u"three" };
    const std::uint32_t colors[] = { 0xFFFF0000, 0xFF00FF00, 0xFF0000FF };
    for (int i = 0; i < 3; ++i) {
        chart.data.add_point(s, i, 10 * (i + 1));
        chart.data.set_x_label(i, true, colors[i], true, names[i]);
    }
    // Point i has value 10·(i+1) under label i, so the legend has three entries, coloured red,
    // green and blue in that order.
    chart.render();

    // The frame's sides, found in the picture: the right-most black vertical lines longer than
    // any letter, with the same ends.
    auto side = [&](int from_x) -> std::tuple<int, int, int> {
        for (int x = from_x; x >= 0; --x)
            for (int top = 0; top < chart.height; ++top) {
                int bottom = top;
                while (bottom < chart.height && chart.image.at(x, bottom) == 0xFF000000u)
                    ++bottom;
                if (bottom - top >= 40)
                    return { x, top, bottom - 1 };
                top = bottom;
            }
        return { -1, 0, 0 };
    };
    auto [right, right_top, right_bottom] = side(chart.width - 1);
    // Starting one column left of the right side finds the frame's left side rather than the right
    // side again.
    auto [left, top, bottom] = side(right - 1);
    ASSERT_GT(left, 0) << "no frame found";
    EXPECT_EQ(right, 595) << "5 pixels in from the right edge";
    EXPECT_EQ(std::tuple(top, bottom), std::tuple(right_top, right_bottom));
    // In a chart 300 high, a centred frame has top + bottom ≈ 300; two pixels of rounding are
    // allowed.
    EXPECT_LE(std::abs((top + bottom) - chart.height), 2) << "centred: " << top << " to " << bottom;
    EXPECT_FALSE(has_ink(chart.image, right + 2, top, chart.width, bottom + 1)) << "ink right of the box";
    auto& axis = *chart.graph->axis;
    EXPECT_LT(axis.origin_x + axis.plot_width, left) << "the plot ends before the legend";

    // Each entry: a swatch of its colour inside the box, in order from the top, with its text
    // to the right of it.
    int previous_bottom = top;
    // For each entry, takes the bounding box of its colour inside the frame. The box must start
    // below the previous one, be at least five pixels wide, and have ink from two pixels right of
    // it up to the frame.
    for (int i = 0; i < 3; ++i) {
        int min_x = chart.width, max_x = -1, min_y = chart.height, max_y = -1;
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                if (chart.image.at(x, y) == colors[i]) {
                    min_x = std::min(min_x, x);
                    max_x = std::max(max_x, x);
                    min_y = std::min(min_y, y);
                    max_y = std::max(max_y, y);
                }
        ASSERT_GE(max_x, 0) << "no swatch of entry " << i;
        EXPECT_GT(min_y, previous_bottom) << "entry " << i << " is not below the one before";
        EXPECT_GE(max_x - min_x, 4) << i;
        EXPECT_TRUE(has_ink(chart.image, max_x + 2, min_y, right, max_y + 1)) << "no text beside swatch " << i;
        previous_bottom = max_y;
    }
}

TEST(graph_base, empty_legend_is_a_heading_at_the_right_edge)
{
    drawn_chart chart(CHS_BAR, 400, 300);
    chart.data.show_legend = true;
    chart.render();
    auto heading = chart.graphics->measure_string(u"legend", axis_base::arial(9, gfx::font_style_bold), {}, nullptr);
    // The frame is the heading's width plus 6 and ends at x 395. A heading 40 pixels wide puts the
    // left side at 349, and the plot must then stop 10 pixels before it.
    int left = int(395 - (heading.width + 6));
    EXPECT_EQ(chart.graph->axis->plot_width, left - 10 - chart.graph->axis->origin_x);
    // Centres the frame of height (heading height + 6) on y 150, half the 300-pixel height.
    int top = int(150 - (heading.height + 6) / 2);
    // One pixel on the left side at the frame's vertical middle and one on the top edge, three
    // pixels in from the corner, must be black.
    EXPECT_EQ(chart.image.at(left, 150), 0xFF000000u);
    EXPECT_EQ(chart.image.at(left + 3, top), 0xFF000000u);
    EXPECT_TRUE(has_ink(chart.image, left + 2, top + 2, 394, int(top + heading.height + 5)));
}

TEST(graph_base, legend_texts_by_series_count_and_flags)
{
    struct text_case {
        std::uint32_t kind, flags;
        int series;
        std::u16string expected;
    };
    // In these cases, a single series gives the label for 0x1000 and the value for 0x2000, joined
    // by ", ". Two series leave only the label, and 0x8000 gives nothing. For pies, 0x4000 adds
    // the share to one decimal place.
    const text_case cases[] = {
        { CHS_BAR, 0x3000, 2, u"Mon" }, { CHS_BAR, 0x3000, 1, u"Mon, 1" }, { CHS_BAR, 0x2000, 1, u"1" },
        { CHS_BAR, 0x0000, 1, u"Mon" }, // no legend bit: the label is shown
        { CHS_BAR, 0x8000, 1, u"" }, { CHS_PIE, 0x5000, 1, u"Mon, 25.0" }, { CHS_PIE, 0x4000, 1, u"25.0" },
        { CHS_PIE, 0x6000, 1, u"1, 25.0" }, { CHS_PIE, 0x5000, 2, u"Mon" }, // the percentage needs exactly one series
    };
    for (auto const& c : cases) {
        chart_data_t data;
        auto graph = make_graph(c.kind, &data);
        graph->flags = c.flags;
        // Label 0 is "Mon", and each series has points of 1 and 3. Point 0 is therefore 1 of a
        // total of 4, which is the "25.0" expected for pies.
        data.set_x_label(0, false, 0, true, u"Mon");
        for (int s = 0; s < c.series; ++s) {
            auto handle = data.add_series(u"s");
            data.add_point(handle, 0, 1);
            data.add_point(handle, 1, 3);
        }
        EXPECT_EQ(graph->legend_text(0), c.expected) << std::hex << c.kind << " " << c.flags << " " << c.series;
    }
}

TEST(graph_base, pie_legend_without_shares_omits_the_percentage)
{
    chart_data_t data;
    auto graph = make_graph(CHS_PIE, &data);
    graph->flags = 0x4000;
    auto s = data.add_series(u"s");
    data.add_point(s, 0, 2);
    // The values 2 and -2 sum to zero, so no share of the total can be given, and the expected
    // legend text is empty.
    data.add_point(s, 1, -2);
    EXPECT_EQ(graph->legend_text(0), u"");
}

TEST(pie_graph, slices_turn_from_160_degrees_and_callouts_follow_their_quadrant)
{
    // Angles are reduced modulo 360 before the quadrant is chosen: 430 is read as 70 (first
    // quadrant) and -10 as 350 (fourth).
    EXPECT_EQ(pie_graph_t::quadrant_of(205), 3);
    EXPECT_EQ(pie_graph_t::quadrant_of(295), 4);
    EXPECT_EQ(pie_graph_t::quadrant_of(430), 1);
    EXPECT_EQ(pie_graph_t::quadrant_of(-10), 4);
    for (double angle : { 10.0, 100.0, 200.0, 300.0, 430.0 }) {
        auto p = pie_graph_t::ellipse_point(angle, 90, 60);
        // On the ellipse, in the direction of the angle.
        EXPECT_NEAR(p.x * p.x / (90.0 * 90) + p.y * p.y / (60.0 * 60), 1.0, 1e-4) << angle;
        // `std::remainder` brings the angle into the range atan2 returns (-180 to 180 degrees),
        // and the constant is π/180 for the conversion to radians.
        EXPECT_NEAR(std::atan2(p.y, p.x), std::remainder(angle, 360.0) * 0.017453292519943295, 1e-4) << angle;
    }
}

TEST(pie_graph, flat_pies_are_circles_and_3d_pies_flatten)
{
    for (auto kind : { CHS_PIE, CHS_PIE_3D }) {
        // Two series make two pies. The plot is 610 - 10 = 600 wide and 370 - 65 - 5 = 300 high,
        // so each pie gets a slot of 300.
        drawn_chart chart(kind, 610, 370);
        for (int s = 0; s < 2; ++s) {
            auto handle = chart.data.add_series(u"s");
            chart.data.add_point(handle, 0, 1);
            chart.data.add_point(handle, 1, 3);
        }
        chart.render();
        auto& pie = static_cast<pie_graph_t&>(*chart.graph);
        auto g = pie.geometry();
        EXPECT_EQ(g.slot, 300u) << "two pies share the 600 pixels of plot width";
        // A 3D pie needs 20 more pixels of height for its side wall; a flat pie needs none.
        int d = kind == CHS_PIE ? 0 : 20;
        // Each pie and its callouts on both sides fit in the slot and the plot height.
        EXPECT_LE(2 * g.radius_x + 2 * g.callout_width, 300.0f) << kind;
        EXPECT_LE(2 * g.radius_y + 2 * g.callout_height + d, 300.0f) << kind;
        if (kind == CHS_PIE) {
            EXPECT_EQ(g.radius_x, g.radius_y) << "a flat pie is a circle";
            // The largest circle that fits: one pixel more would break one of the limits.
            EXPECT_TRUE(2 * (g.radius_x + 1) + 2 * g.callout_width > 300.0f
                || 2 * (g.radius_y + 1) + 2 * g.callout_height > 300.0f);
        } else {
            EXPECT_LT(g.radius_y, g.radius_x) << "a 3D pie is seen from above at a slant";
        }
        // The pies stand centred in their slots: the first at plot x 150, the second at 450.
        int cy = 305 - (d + (300 - d) / 2);
        EXPECT_NE(chart.image.at(5 + 150, cy), 0xFFFFFFFFu);
        EXPECT_NE(chart.image.at(5 + 450, cy), 0xFFFFFFFFu);
        EXPECT_EQ(chart.image.at(5 + 300, cy), 0xFFFFFFFFu);
    }
}

TEST(pie_graph, slices_run_counter_clockwise_from_160_degrees_with_callouts)
{
    drawn_chart chart(CHS_PIE, 610, 370);
    const std::uint32_t colors[] = { 0xFFC03020, 0xFF20A040, 0xFF2040C0 };
    auto s = chart.data.add_series(u"s");
    // The total is 4, so the slices span 160–250, 250–340 and 340–520 degrees, with middles at
    // 205, 295 and 430.
    const int values[] = { 1, 1, 2 }; // 90, 90 and 180 degrees
    for (int j = 0; j < 3; ++j) {
        chart.data.add_point(s, j, values[j]);
        chart.data.set_x_label(j, true, colors[j], false, u"");
    }
    chart.graph->flags = 0; // no callout bit: the drawing turns the percentages on
    chart.render();
    auto& pie = static_cast<pie_graph_t&>(*chart.graph);
    auto g = pie.geometry();
    ASSERT_GT(g.radius_x, 40);
    // Plot coordinates (y upward) of the pie's centre, in device pixels.
    int cx = 5 + static_cast<int>(0.5 * g.slot), cy = 305 - g.centre_y;
    const double middles[] = { 205, 295, 430 };
    for (int j = 0; j < 3; ++j) {
        // Samples halfway out along each middle direction; the y sign is flipped because device y
        // runs downward.
        auto p = pie_graph_t::ellipse_point(middles[j], g.radius_x / 2.0, g.radius_y / 2.0);
        EXPECT_EQ(chart.image.at(cx + int(p.x), cy - int(p.y)), colors[j]) << j;
    }
    // The callouts of the default flags (percentages) lie at the rim on a light yellow ground.
    auto rim = pie_graph_t::ellipse_point(430, g.radius_x, g.radius_y);
    bool callout_ground = false;
    // Searches a 30 × 12 box up and to the right of the rim point at 430 degrees for the callout
    // background colour 0xFFFFFFE0.
    for (int dy = 0; dy < 12 && !callout_ground; ++dy)
        for (int dx = 0; dx < 30 && !callout_ground; ++dx)
            callout_ground = chart.image.at(cx + int(rim.x) + dx, cy - int(rim.y) - dy) == 0xFFFFFFE0;
    EXPECT_TRUE(callout_ground);
    // Rendering with flags 0 leaves them set to 0x11000, so the callout bit that `render` turned
    // on stays visible afterwards.
    EXPECT_EQ(pie.flags, 0x11000u);
}

TEST(pie_graph, callout_texts_and_anchors_follow_the_flag_bits)
{
    // Values 1, 1, 2: slices of 90, 90 and 180 degrees from 160, middles 205, 295 and 430.
    struct flag_case {
        std::uint32_t flags;
        std::u16string texts[3];
    };
    const flag_case cases[] = {
        { 0x00000, { u" 25.0%", u" 25.0%", u" 50.0%" } }, // no callout bit: the percentage is turned on
        { 0x10000, { u" 25.0%", u" 25.0%", u" 50.0%" } },
        { 0x20000, { u"Mon", u"Tue", u"Wed" } },
        { 0x30000, { u"Mon 25.0%", u"Tue 25.0%", u"Wed 50.0%" } },
    };
    const char16_t* names[] = { u"Mon", u"Tue", u"Wed" };
    const double middles[] = { 205, 295, 430 };
    // The quadrants follow from the middles: 205 is in the third, 295 in the fourth, and 430 (that
    // is, 70) in the first.
    const int quadrants[] = { 3, 4, 1 };
    for (auto const& c : cases) {
        drawn_chart chart(CHS_PIE, 610, 370);
        auto s = chart.data.add_series(u"s");
        for (int j = 0; j < 3; ++j) {
            chart.data.add_point(s, j, j == 2 ? 2 : 1);
            chart.data.set_x_label(j, false, 0, true, names[j]);
        }
        chart.graph->flags = c.flags;
        chart.render();
        auto& pie = static_cast<pie_graph_t&>(*chart.graph);
        auto g = pie.geometry();
        auto const& callouts = pie.drawn_callouts();
        ASSERT_EQ(callouts.size(), 3u) << std::hex << c.flags;
        // The centre is in plot coordinates and truncated to an integer, as the drawing places it;
        // callout anchors must lie within one pixel of the rim point at each middle.
        float cx = float(int(0.5 * g.slot)), cy = float(g.centre_y);
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(callouts[j].text, c.texts[j]) << std::hex << c.flags << " " << j;
            EXPECT_EQ(callouts[j].quadrant, quadrants[j]) << j;
            auto rim = pie_graph_t::ellipse_point(middles[j], g.radius_x, g.radius_y);
            EXPECT_NEAR(callouts[j].x, cx + rim.x, 1.0) << j;
            EXPECT_NEAR(callouts[j].y, cy + rim.y, 1.0) << j;
        }
    }
}

TEST(pie_graph, side_walls_hang_below_the_front_half_only)
{
    // Values 7, 5, 6: slices from 160 to 300, 300 to 400 and 400 to 520 degrees. The second
    // has a wall from 300 to 360 only; the third lies wholly in the back half.
    drawn_chart chart(CHS_PIE_3D, 610, 370);
    const std::uint32_t colors[] = { 0xFFC03020, 0xFF20A040, 0xFF2040C0 };
    auto s = chart.data.add_series(u"s");
    // The total is 18, so each unit is 20 degrees. Only the span from 180 to 360 degrees is the
    // front half that gets walls.
    const int values[] = { 7, 5, 6 };
    for (int j = 0; j < 3; ++j) {
        chart.data.add_point(s, j, values[j]);
        chart.data.set_x_label(j, true, colors[j], false, u"");
    }
    chart.render();
    auto& pie = static_cast<pie_graph_t&>(*chart.graph);
    auto g = pie.geometry();
    ASSERT_GT(g.radius_y, 30);
    // Device pixel of a plot point; the plot origin is at (5, 305).
    int cx = 5 + int(0.5 * g.slot), cy = 305 - g.centre_y;
    auto rim = [&](double angle) {
        auto p = pie_graph_t::ellipse_point(angle, g.radius_x, g.radius_y);
        return std::pair { cx + int(p.x), cy - int(p.y) };
    };
    auto [x330, y330] = rim(330);
    // The wall colour of the second slice, 0xFF20A040, lowered by 50 per channel with a floor of
    // zero: 0x20 → 0x00, 0xA0 → 0x6E, 0x40 → 0x0E.
    EXPECT_EQ(chart.image.at(x330, y330 + 10), 0xFF006E0Eu); // 50 darker than the second slice
    EXPECT_EQ(chart.image.at(x330, y330 + 23), 0xFFFFFFFFu); // the wall is 20 pixels deep
    // 90 degrees falls in the third slice (400 to 520, that is 40 to 160), which is in the back
    // half: below the rim is its top, and above the rim is white.
    auto [x90, y90] = rim(90);
    EXPECT_EQ(chart.image.at(x90, y90 + 3), colors[2]); // top of the third slice
    EXPECT_EQ(chart.image.at(x90, y90 - 3), 0xFFFFFFFFu); // nothing behind the pie
    auto [x200, y200] = rim(200);
    // 200 degrees lies in the first slice's front wall, whose shade must differ both from the
    // slice colour and from white.
    auto wall = chart.image.at(x200, y200 + 10); // first slice, between lighter and darker
    EXPECT_NE(wall, colors[0]);
    EXPECT_NE(wall, 0xFFFFFFFFu);
}

TEST(pie_graph, small_pies_with_callouts_keep_a_third_of_their_room)
{
    for (auto kind : { CHS_PIE, CHS_PIE_3D }) {
        // The plot here is 230 wide and 180 - 65 - 5 = 110 high. Long labels with flags 0x30000
        // make callouts wider than the slot can hold.
        drawn_chart chart(kind, 240, 180);
        chart.graph->flags = 0x30000;
        auto s = chart.data.add_series(u"s");
        for (int j = 0; j < 3; ++j) {
            chart.data.add_point(s, j, j + 1);
            chart.data.set_x_label(j, false, 0, true, u"A rather long label");
        }
        chart.render();
        auto g = static_cast<pie_graph_t&>(*chart.graph).geometry();
        // The callouts alone would leave the slot of 230 pixels no room at all.
        ASSERT_GT(2 * g.callout_width, 230);
        // Even so, each radius keeps at least 230/6 = 38 pixels, so the pie's width is a third of
        // its slot.
        EXPECT_GE(g.radius_x, 230 / 6) << std::hex << kind;
        EXPECT_GE(g.radius_y, 30) << std::hex << kind;
        // The plot origin is at device y 5 + 110 = 115, so this samples the pie's centre.
        EXPECT_NE(chart.image.at(5 + 115, 115 - g.centre_y), 0xFFFFFFFFu) << std::hex << kind; // the pie's centre
    }
}

TEST(graph_base, every_kind_in_every_sign_mode_paints_and_exports_inside_its_plot_area)
{
    ASSERT_EQ(InitKvChartControls(), 1);
    const std::uint32_t colors[] = { 0xFFC03020, 0xFF20A040, 0xFF2040C0 };
    const std::uint32_t kinds[] = { CHS_BAR, CHS_BAR_3D, CHS_STACKED_BAR, CHS_STACKED_BAR_3D, CHS_PIE, CHS_PIE_3D };
    // The process id in the file name keeps parallel test runs apart. The one file is overwritten
    // on each pass and removed after the loops.
    auto file = std::filesystem::temp_directory_path() / ("kvchart_modes_test-" + std::to_string(::getpid()) + ".png");
    for (auto kind : kinds)
        for (int mode = 1; mode <= 4; ++mode) {
            message_box_recorder boxes;
            HWND window
                = CreateWindowExA(0, KVCHART_CLASS_NAME, "", 0, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
            ASSERT_NE(window, nullptr);
            auto send = [&](UINT message, WPARAM wparam, const void* lparam) {
                SendMessageA(window, message, wparam, reinterpret_cast<LPARAM>(lparam));
            };
            SendMessageA(window, CHM_SETSTYLE, 0xFF, LPARAM(kind));
            // Modes 3 and 4 widen the range down to -40 and give the first series a -20. Modes 2
            // and 4 also add a point at x -1 to the second series.
            value_range range { mode >= 3 ? -40 : 0, 60, 10 };
            send(CHM_SETRANGE, 0, &range);
            for (int j = 0; j < 3; ++j) {
                x_label_info label { XLF_COLOR, j, colors[j], nullptr, 0 };
                send(CHM_SETXLABEL, 0, &label);
            }
            const int values[2][3] = { { 15, mode >= 3 ? -20 : 10, 20 }, { 10, 12, 18 } };
            for (int k = 0; k < 2; ++k) {
                // The handle is read back from `add` after the message, so the points that follow
                // go to the series just created.
                series_add add { 0, 0, "s" };
                send(CHM_ADDSERIES, 0, &add);
                for (int j = 0; j < 3; ++j) {
                    point_info point { add.handle, j, values[k][j] };
                    send(CHM_ADDPOINT, 0, &point);
                }
                if (k == 1 && (mode == 2 || mode == 4)) {
                    point_info before { add.handle, -1, 5 };
                    send(CHM_ADDPOINT, 0, &before);
                }
            }
            InvalidateRect(window, nullptr, TRUE);
            ASSERT_TRUE(UpdateWindow(window));
            auto painted = window_image(window);
            chart_image_size size { 400, 300 };
            send(CHM_SAVEIMAGE, reinterpret_cast<WPARAM>(&size), file.c_str());
            auto exported = load_image(file);
            DestroyWindow(window);
            std::string which = "kind " + std::to_string(kind) + " mode " + std::to_string(mode);
            EXPECT_TRUE(boxes.take_texts().empty()) << which;
            // The painted window and the exported image must match pixel for pixel.
            EXPECT_TRUE(compare_images(painted, exported).within({ 0, 0 })) << which;

            // Bars and slices (the label colours) lie within the plot area: below the top
            // margin, above the room for the series names, left of the right margin.
            bool pie = (kind & 0x7F) == CHS_PIE;
            int bottom = pie ? 300 - 65 : 300 - 58;
            int outside = 0;
            bool seen[3] = {};
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 400; ++x)
                    for (int j = 0; j < 3; ++j)
                        if (exported.at(x, y) == colors[j]) {
                            seen[j] = true;
                            outside += y < 5 || y > bottom + 1 || x > 395;
                        }
            EXPECT_EQ(outside, 0) << which;
            // Only the first and third label colours are required to appear.
            EXPECT_TRUE(seen[0] && seen[2]) << which;
        }
    std::filesystem::remove(file);
}
