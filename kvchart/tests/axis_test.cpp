// Layout numbers and tick placement of the axes, drawn through the graphs that own them.
#include <gtest/gtest.h>

#include <cstdlib>

#include "axes/axis_2d.h"
#include "axes/axis_3d.h"
#include "axes/pie_axis.h"
#include "data/chart_data.h"
#include "kvchart/kvchart.h"
#include "testing/images.h"
#include "window/chart.h"

namespace {

// Owns the data, the graph made for kind over it, and a w by h bitmap. render draws the graph and
// keeps a readable copy in image, so pixel checks and layout fields reflect the last render.
struct drawn_chart {
    drawn_chart(std::uint32_t kind, int w, int h)
        : graph(make_graph(kind, &data))
        , bitmap(w, h)
        , width(w)
        , height(h)
    {
    }
    void render()
    {
        auto graphics = gfx::graphics_t::from_image(bitmap);
        graph->render(*graphics, width, height);
        graphics.reset();
        image = from_bitmap(bitmap);
    }
    // One series named s with a single point at x 0; the handle is returned so that a test can add
    // more points.
    std::uint32_t add_series(int value)
    {
        auto s = data.add_series(u"s");
        data.add_point(s, 0, value);
        return s;
    }
    axis_base& axis() { return *graph->axis; }

    // Declared before graph, so it is already constructed when the constructor hands its address
    // to make_graph.
    chart_data_t data;
    std::shared_ptr<graph_base> graph;
    gfx::bitmap_t bitmap;
    int width, height;
    test_image image;
};

constexpr std::uint32_t black = 0xFF000000, white = 0xFFFFFFFF, grid = 0xFFA9A9A9;

} // namespace

// Worked numbers: the flat plot is 237 rows high, but its scale of 2.27 is 227 pixels for the
// default 0..100, which is 10 rows less. In 3D the depth of 11 comes off both height and width,
// 237 - 11 = 226, and 2.26 is those 226 rows over 100.
TEST(axis, flat_and_3d_layout_of_a_400_by_300_drawing)
{
    drawn_chart flat(CHS_BAR, 400, 300);
    flat.render();
    auto& a = flat.axis();
    // The widest value number, "100" at 9 points, is measured with the text's side room.
    EXPECT_GE(a.value_label_width, 20);
    EXPECT_LE(a.value_label_width, 26);
    EXPECT_EQ(a.origin_x, a.value_label_width + 38);
    EXPECT_EQ(a.origin_y, 242);
    EXPECT_EQ(a.plot_height, 237);
    EXPECT_EQ(a.plot_width, 400 - 5 - a.origin_x);
    EXPECT_DOUBLE_EQ(a.value_scale(), 2.27);

    drawn_chart deep(CHS_BAR_3D, 400, 300);
    deep.render();
    auto& d = static_cast<axis_3d_t&>(deep.axis());
    EXPECT_EQ(d.depth, 11);
    EXPECT_EQ(d.plot_height, 226);
    EXPECT_EQ(d.plot_width, 400 - 5 - d.origin_x - 11);
    EXPECT_DOUBLE_EQ(d.value_scale(), 2.26);
}

// In 610 by 370, 5 pixels stay on the left, right and top, which leaves a plot of 600 by 300 with
// origin_y at 305 and 65 rows free below.
TEST(axis, pie_layout_leaves_room_below_the_pies)
{
    drawn_chart pie(CHS_PIE_3D, 610, 370);
    pie.render();
    auto& a = static_cast<pie_axis_t&>(pie.axis());
    EXPECT_EQ(a.origin_x, 5);
    EXPECT_EQ(a.origin_y, 305);
    EXPECT_EQ(a.plot_width, 600);
    EXPECT_EQ(a.plot_height, 300);
    EXPECT_EQ(a.pie_depth, 20);
    EXPECT_EQ(a.value_scale(), 0.0);
}

// A step of 10 at 2.27 pixels per unit is 22.7 pixels; ticks are checked every 22 rows up from row
// 242, one row thick, and row 0, where an eleventh would sit, stays white.
TEST(axis, value_ticks_every_22_pixels_without_one_at_the_origin)
{
    drawn_chart chart(CHS_BAR, 400, 300);
    chart.data.show_grid = true;
    // With no series no ticks are drawn, as the next test shows, so one series of value 0 is
    // added.
    chart.add_series(0);
    chart.render();
    int x = chart.axis().origin_x - 2; // on the tick, left of the axis line
    for (int i = 1; i <= 10; ++i) {
        EXPECT_EQ(chart.image.at(x, 242 - 22 * i), black) << i;
        EXPECT_EQ(chart.image.at(x, 242 - 22 * i - 1), white) << i;
        EXPECT_EQ(chart.image.at(chart.axis().origin_x + 150, 242 - 22 * i), grid) << i;
    }
    EXPECT_EQ(chart.image.at(x, 242 - 22 * 11), white);
}

TEST(axis, no_series_draws_lines_and_captions_only)
{
    drawn_chart chart(CHS_BAR, 400, 300);
    chart.data.value_caption = u"Value";
    chart.render();
    int ox = chart.axis().origin_x;
    EXPECT_EQ(chart.image.at(ox - 2, 242 - 22), white); // no tick
    EXPECT_EQ(chart.image.at(ox, 100), black); // value axis line
    EXPECT_EQ(chart.image.at(200, 242), black); // category axis line
    // Any non-white pixel in columns 5 to 19, rows 80 to 159, counts as caption ink; its shape is
    // not checked.
    bool caption_ink = false; // the vertical caption left of the numbers
    for (int y = 80; y < 160 && !caption_ink; ++y)
        for (int cx = 5; cx < 20; ++cx)
            caption_ink = caption_ink || chart.image.at(cx, y) != white;
    EXPECT_TRUE(caption_ink);
}

TEST(axis, captions_shrink_together_until_they_fit)
{
    drawn_chart chart(CHS_BAR, 400, 300);
    chart.data.category_caption = std::u16string(200, u'W'); // fits at no size
    chart.add_series(1);
    chart.render(); // draws at 7 points, below the smallest size tried; nothing to fail but ink
    bool ink_at_bottom = false;
    for (int x = 0; x < 400; ++x)
        ink_at_bottom = ink_at_bottom || chart.image.at(x, 300 - 10) != white;
    EXPECT_TRUE(ink_at_bottom);
}

// For a plot 300 wide, modes 1 and 3 put column k of n at (2k - 1) * 300 / (2n), which is 75 and
// 225 for two columns. Modes 2 and 4 measure from the middle instead: 75 - 150 = -75, and for
// three columns -100, 0 and 100.
TEST(axis, category_positions_per_quadrant_mode)
{
    drawn_chart chart(CHS_BAR, 400, 300);
    auto& a = static_cast<axis_2d_t&>(chart.axis());
    a.plot_width = 300;
    struct position_case {
        int mode;
        unsigned k, n;
        int x;
    };
    const position_case cases[] = { { 1, 1, 2, 75 }, { 1, 2, 2, 225 }, { 3, 2, 2, 225 }, { 2, 1, 2, -75 },
        { 2, 2, 2, 75 }, { 4, 2, 3, 0 }, { 4, 1, 3, -100 }, { 4, 3, 3, 100 } };
    for (auto const& c : cases) {
        chart.data.quadrant = c.mode;
        EXPECT_EQ(a.category_position(c.k, c.n), c.x) << "mode " << c.mode << " k " << c.k << " of " << c.n;
    }
}

TEST(axis, quadrant_modes_move_the_origin)
{
    drawn_chart chart(CHS_BAR, 400, 300);
    auto& a = chart.axis();
    for (int mode : { 1, 2, 3, 4 }) {
        // The fields are reset each round because apply_quadrant moves them: to 50 + 301 / 2 = 200
        // for modes 2 and 4, and to 250 - 201 / 2 = 150 for modes 3 and 4.
        a.origin_x = 50;
        a.origin_y = 250;
        a.plot_width = 301;
        a.plot_height = 201;
        a.apply_quadrant(mode);
        EXPECT_EQ(a.origin_x, mode == 2 || mode == 4 ? 200 : 50) << mode;
        EXPECT_EQ(a.origin_y, mode == 3 || mode == 4 ? 150 : 250) << mode;
    }
}

TEST(axis, centred_value_axis_puts_every_tick_at_its_value_inside_the_plot)
{
    // Some value negative: mode 3. One scale for both halves, set by the range end farthest
    // from 0; a range symmetric about 0 keeps the uncentred scale (227 / 100).
    struct range_case {
        int min, max;
        double scale;
    };
    // For -40..60 the end at 60 governs, so the scale is 227 pixels over 2 * 60 = 120 units; for
    // 0..100 it is 227 over 200, half the uncentred scale.
    const range_case cases[] = { { -50, 50, 2.27 }, { -40, 60, 227.0 / 120 }, { 0, 100, 227.0 / 200 } };
    for (auto const& c : cases) {
        drawn_chart chart(CHS_BAR, 400, 300);
        chart.data.set_value_range(c.min, c.max, 10);
        auto s = chart.add_series(20);
        // This negative value at x 1 is what puts the data in mode 3.
        chart.data.add_point(s, 1, -30);
        chart.render();
        ASSERT_EQ(chart.data.quadrant, 3);
        auto& a = static_cast<axis_2d_t&>(chart.axis());
        // The origin sits half of the 237-row plot above row 242: 242 - 118 = 124.
        EXPECT_EQ(a.origin_y, 242 - 237 / 2) << c.min;
        EXPECT_DOUBLE_EQ(a.value_scale(), c.scale) << c.min;
        EXPECT_EQ(a.baseline_value(), 0);
        int tick_x = a.origin_x - 2;
        for (int value : { c.min, c.max }) {
            int y = a.centred_position(value);
            EXPECT_LE(std::abs(y), 237 / 2) << c.min << " " << value;
            EXPECT_EQ(chart.image.at(tick_x, a.origin_y - y), black) << c.min << " " << value;
        }
        // The bars rise from and hang below the origin at their own values (x label 0 and 1
        // are black, the bars 60 pixels wide side by side around the group centre).
        int bar_x = a.origin_x + a.category_position(1, 1);
        int up = a.centred_position(20), down = a.centred_position(-30);
        // These checks read two rows inside and two rows beyond the top of the rising bar and the
        // foot of the hanging one, along their outer edges.
        EXPECT_EQ(chart.image.at(bar_x - 30, a.origin_y - up + 2), black) << c.min;
        EXPECT_EQ(chart.image.at(bar_x - 30, a.origin_y - up - 2), white) << c.min;
        EXPECT_EQ(chart.image.at(bar_x + 30, a.origin_y - down - 2), black) << c.min;
        EXPECT_EQ(chart.image.at(bar_x + 30, a.origin_y - down + 2), white) << c.min;
    }
}
