// Where the bar graphs put their bars, read back from rendered pictures.
#include <gtest/gtest.h>

#include <vector>

#include "axes/axis_base.h"
#include "data/chart_data.h"
#include "kvchart/kvchart.h"
#include "testing/images.h"
#include "window/chart.h"

namespace {

constexpr std::uint32_t white = 0xFFFFFFFF, black = 0xFF000000;
constexpr std::uint32_t colors[] = { 0xFFC03020, 0xFF20A040, 0xFF2040C0 };

// A chart whose flat plot area is exactly 300 pixels wide, with three coloured x keys.
struct bar_chart {
    explicit bar_chart(std::uint32_t kind, int plot_width = 300)
        : graph(make_graph(kind, &data))
    {
        for (int j = 0; j < 3; ++j)
            data.set_x_label(j, true, colors[j], false, u"");
        gfx::bitmap_t probe(400, 300);
        auto graphics = gfx::graphics_t::from_image(probe);
        graph->render(*graphics, 400, 300);
        width = graph->axis->origin_x + plot_width + 5;
    }
    void add(std::initializer_list<int> values)
    {
        auto s = data.add_series(u"s");
        int x = 0;
        for (int v : values)
            data.add_point(s, x++, v);
    }
    void render()
    {
        gfx::bitmap_t bitmap(width, height);
        auto graphics = gfx::graphics_t::from_image(bitmap);
        graph->render(*graphics, width, height);
        image = from_bitmap(bitmap);
        ox = graph->axis->origin_x;
        oy = graph->axis->origin_y;
    }
    // The pixel at plot coordinates (x right, y up from the origin).
    std::uint32_t at(int x, int y) const { return image.at(ox + x, oy - y); }

    chart_data_t data;
    std::shared_ptr<graph_base> graph;
    int width { 0 }, height { 300 }, ox { 0 }, oy { 0 };
    test_image image;
};

} // namespace

TEST(bar_graph, groups_sit_under_their_series_with_bars_side_by_side)
{
    bar_chart chart(CHS_BAR);
    chart.add({ 50, 50, 50 });
    chart.add({ 50, 50, 50 });
    chart.render();
    ASSERT_EQ(chart.graph->axis->plot_width, 300);
    // Bars 30 wide: group 1 at x 30, 60, 90, group 2 at 180, 210, 240.
    const int lefts[] = { 30, 60, 90, 180, 210, 240 };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(chart.at(lefts[i] + 15, 40), colors[i % 3]) << i;
        EXPECT_EQ(chart.at(lefts[i], 40), black) << i; // outline on the left edge
    }
    EXPECT_EQ(chart.at(28, 40), white);
    EXPECT_EQ(chart.at(150, 40), white);
}

TEST(bar_graph, heights_follow_the_scale_and_stop_at_the_plot_top)
{
    bar_chart chart(CHS_BAR);
    chart.add({ 0, 100, 300 }); // scale 2.27 at plot height 237
    chart.render();
    ASSERT_EQ(chart.graph->axis->plot_height, 237);
    // One group: bars 60 wide at x 60, 120 and 180.
    EXPECT_EQ(chart.at(150, 226), colors[1]); // value 100: 227 pixels
    EXPECT_EQ(chart.at(150, 229), white);
    EXPECT_EQ(chart.at(210, 236), colors[2]); // cut at the plot height
    EXPECT_EQ(chart.at(210, 239), white);
    EXPECT_EQ(chart.at(90, 1), black); // value at the minimum: an outline of height 0
    EXPECT_EQ(chart.at(90, 3), white);
}

TEST(bar_graph, a_small_positive_value_keeps_a_whole_pixel_of_scale)
{
    bar_chart chart(CHS_BAR);
    chart.data.set_value_range(0, 10000, 1000); // far below one pixel per unit
    chart.add({ 1, 0, 0 });
    chart.render();
    EXPECT_EQ(chart.at(90, 3), white); // (int)0.0227 is 0: the bar stays flat
    bar_chart coarse(CHS_BAR);
    coarse.add({ 1, 0, 0 }); // scale 2.27: one unit is 2 pixels
    coarse.render();
    EXPECT_EQ(coarse.at(90, 2), black);
    EXPECT_EQ(coarse.at(90, 4), white);
    bar_chart half(CHS_BAR);
    half.data.set_value_range(0, 454, 50); // 227 pixels for 454 units: 0.5 per unit
    half.add({ 1, 0, 0 });
    half.render();
    ASSERT_DOUBLE_EQ(half.graph->axis->value_scale(), 0.5);
    EXPECT_EQ(half.at(90, 2), white); // the fallback (int)0.5 is 0 as well
}

TEST(bar_graph, stacked_segments_rise_in_order_and_are_not_cut)
{
    bar_chart chart(CHS_STACKED_BAR);
    chart.data.set_value_range(0, 100, 10);
    chart.add({ 20, -5, 300 }); // the negative point draws nothing, and centres the value axis
    chart.render();
    ASSERT_EQ(chart.data.quadrant, 3);
    double scale = chart.graph->axis->value_scale();
    int first = static_cast<int>(20 * scale);
    EXPECT_EQ(chart.at(150, first / 2), colors[0]);
    EXPECT_EQ(chart.at(150, first + 20), colors[2]);
    // 300 units stand far above the top of the value axis: the column is not cut there.
    EXPECT_EQ(chart.at(150, chart.graph->axis->plot_height / 2 + 3), colors[2]);
    EXPECT_EQ(chart.at(150 - 91, 10), white); // the column is 180 wide, centred on 150
    EXPECT_EQ(chart.at(150 - 85, 10), colors[0]);
}

TEST(bar_graph, three_d_faces_are_shaded_from_the_label_colour)
{
    bar_chart chart(CHS_BAR_3D);
    chart.data.set_x_label(0, true, 0xFF204080, false, u"");
    chart.add({ 50 });
    chart.render();
    // Worked by hand: the depth is 5 % of the 237-pixel plot height, 11 pixels, which leaves a
    // front plot of 289 x 226. The one bar is 80 % of the 289-pixel slot, 231 wide from x 29 to
    // 260, and 50 of 0..100 rises 112 pixels. Its side leans 11 pixels right and up from x 260,
    // its top 11 pixels up from y 112.
    ASSERT_EQ(chart.graph->axis->plot_width, 289);
    struct face_case {
        const char* face;
        int x, y;
        std::uint32_t color;
    };
    const face_case faces[] = {
        { "front", 144, 56, 0xFF204080 },
        { "front, low left", 32, 3, 0xFF204080 },
        { "side: 50 darker, floored at 0", 266, 56, 0xFF000E4E },
        { "side, high", 266, 114, 0xFF000E4E },
        { "top: 50 lighter", 144, 118, 0xFF5272B2 },
        { "top, right", 262, 118, 0xFF5272B2 },
        { "above the top", 144, 127, white },
        { "beyond the side", 276, 56, white },
    };
    for (auto const& c : faces)
        EXPECT_EQ(chart.at(c.x, c.y), c.color) << c.face;
}

TEST(bar_graph, stacked_segments_of_the_given_values)
{
    // 10, 0, -5, 20 on a scale of 2 from 0: segments of 20 and 40 pixels, the second from 20
    // (the negative value centres the value axis, which keeps 0 at the category axis). With a
    // range from 20 (scale 4) the first segment rises from 20 and the next counts its own value.
    struct segment {
        int from, to;
        std::uint32_t color;
    };
    struct stack_case {
        int min, max;
        std::vector<int> values;
        double scale;
        std::vector<segment> segments;
    };
    constexpr std::uint32_t olive = 0xFF808000;
    const stack_case cases[] = {
        { 0, 50, { 10, 0, -5, 20 }, 2.0, { { 0, 20, colors[0] }, { 20, 60, olive } } },
        { 20, 70, { 30, 0, 20 }, 4.0, { { 0, 40, colors[0] }, { 40, 120, colors[2] } } },
    };
    for (auto const& c : cases) {
        bar_chart chart(CHS_STACKED_BAR);
        chart.height = 273; // plot height 210, 200 of it for the value range
        chart.data.set_x_label(3, true, olive, false, u"");
        chart.data.set_value_range(c.min, c.max, 10);
        auto s = chart.data.add_series(u"s");
        for (int x = 0; x < int(c.values.size()); ++x)
            chart.data.add_point(s, x, c.values[x]);
        chart.render();
        ASSERT_DOUBLE_EQ(chart.graph->axis->value_scale(), c.scale) << c.min;
        int x = chart.graph->axis->plot_width / 2;
        for (auto const& seg : c.segments) {
            EXPECT_EQ(chart.at(x, seg.from + 2), seg.color) << c.min << " from " << seg.from;
            EXPECT_EQ(chart.at(x, seg.to - 2), seg.color) << c.min << " to " << seg.to;
        }
        EXPECT_EQ(chart.at(x, c.segments.back().to + 2), white) << c.min;
    }
}
