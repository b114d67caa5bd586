/*
 * Draws the axis box and the bars of the 3D bar graphs in the flipped plot coordinates that
 * install_coordinates sets up. draw installs the coordinates, shrinks the plot area from layout by
 * a depth of depth_ratio times the plot height, draws the front edges and back walls of the box,
 * then calls draw_captions_and_ticks, which calls draw_value_ticks and draw_category_labels; both
 * read that depth. value_scale reads plot_height as it stands, so after draw it scales to the
 * shrunk area. Bar faces take their colours through shade: lighter on top, darker on the side.
 */
#include "axes/axis_3d.h"

#include <algorithm>

#include "data/chart_data.h"
#include "graphs/graph_base.h"
#include "graphs/pixels.h"

namespace {

// Colour of the numbered tick lines carried across the walls.
constexpr gfx::argb wall_color = 0xFFA9A9A9;
// Colour of the lines midway between numbered ticks, when ticks are at least a row apart.
constexpr gfx::argb half_step_color = 0xFFD3D3D3;

// The colour with 50 added to (or taken from) red, green and blue, kept within 0..255.
gfx::argb shade(gfx::argb c, int delta)
{
    // Each channel is clamped on its own, so a red of 230 lightened by 50 gives 255 and a blue of
    // 30 darkened by 50 gives 0.
    auto channel = [delta](int v) { return std::clamp(v + delta, 0, 255); };
    return gfx::make_argb(
        gfx::alpha_of(c), channel(gfx::red_of(c)), channel(gfx::green_of(c)), channel(gfx::blue_of(c)));
}

} // namespace

// Spreads the whole value range over plot_height: with plot_height 190 and a range of 0 to 60, a
// value unit is about 3.17 pixels.
double axis_3d_t::value_scale() const
{
    auto& d = data();
    // An empty range gives 0 rather than a division by zero.
    if (d.value_max == d.value_min)
        return 0.0;
    // The subtraction is done in double, so a range from near the lowest int to near the highest
    // does not overflow.
    return double(plot_height) / (double(d.value_max) - d.value_min);
}

void axis_3d_t::draw()
{
    install_coordinates();
    // With plot_height 200 and ratio 0.05 the product is 10, which to_pixels turns into the depth.
    depth = to_pixels(plot_height * depth_ratio);
    // The back walls stand d pixels up and to the right of the front, so the front area shrinks by
    // d to keep the whole box inside the area layout gave.
    plot_width -= depth;
    plot_height -= depth;
    float d = float(depth), w = float(plot_width), h = float(plot_height);
    gfx::pen_t pen { 0xFF000000, 1.0f };
    auto& g = graphics();
    // Front axes first, then the back wall edges offset by d, then the three diagonals joining
    // front corners to back corners.
    g.draw_line(pen, { 0, 0 }, { 0, h });
    g.draw_line(pen, { 0, 0 }, { w, 0 });
    g.draw_line(pen, { d, d }, { d, h + d });
    g.draw_line(pen, { d, d }, { w + d, d });
    g.draw_line(pen, { 0, 0 }, { d, d });
    g.draw_line(pen, { 0, h }, { d, h + d });
    g.draw_line(pen, { w, 0 }, { w + d, d });
    // The top and right edges of the back wall close the box.
    gfx::point_f back[] = { { d, h + d }, { w + d, h + d }, { w + d, d } };
    g.draw_lines(pen, back, 3);
    draw_captions_and_ticks();
}

void axis_3d_t::draw_value_ticks(const gfx::pen_t& pen)
{
    auto& dt = data();
    if (dt.tick_count == 0)
        return;
    float d = float(depth), w = float(plot_width);
    gfx::pen_t wall { wall_color, 1.0f }, half_step { half_step_color, 1.0f };
    for_each_value_tick(plot_height, [&](const value_tick& tick) {
        float y = float(tick.y);
        // A short tick stub left of the value axis, 0.2 of the depth long.
        graphics().draw_line(pen, { float(to_pixels(-0.2 * depth)), y }, { 0, y });
        // Where the ticks are closer than a row, wall lines on each would fill the walls: they
        // go with the numbers, and there is no half step between rows.
        if (!tick.numbered)
            return;
        // The line rises diagonally along the side wall, then runs across the back wall; without
        // the grid only the first two points are drawn, so only the side wall is marked.
        gfx::point_f line[] = { { 0, y }, { d, y + d }, { w + d, y + d } };
        graphics().draw_lines(wall, line, dt.show_grid ? 3 : 2);
        // The anchor is half a label height above the tick, and text runs downward from it on the
        // page, so the number is centred on the tick.
        draw_number(tick.value, -float(tick_size), y + float(value_label_height / 2));
        if (tick.spacing == 0)
            return;
        // Half a spacing below the tick: a tick at row 66 with spacing 33 gets a half step at row
        // 49.5.
        float half = float(to_pixels(double(tick.y) - 0.5 * tick.spacing));
        gfx::point_f half_line[] = { { 0, half }, { d, half + d }, { w + d, half + d } };
        graphics().draw_lines(half_step, half_line, dt.show_grid ? 3 : 2);
    });
}

void axis_3d_t::draw_category_labels(const gfx::pen_t& pen)
{
    auto& dt = data();
    auto n = static_cast<unsigned>(dt.series_list.size());
    // The category axis is split into equal slots, one per series; n is nonzero, as
    // draw_captions_and_ticks returns on an empty list before calling this. Width 400 with 3
    // series gives slots of 133.
    unsigned slot = static_cast<unsigned>(std::max(plot_width, 0)) / n;
    float d = float(depth);
    auto font = arial(dt.category_label_font_size, gfx::font_style_bold);
    gfx::string_format_t centred { 0, gfx::string_alignment::center };
    unsigned k = 1;
    for (auto const& series : dt.series_list) {
        // The centre of slot k: with slots of 133, at 66.5, 199.5 and 332.5.
        float x = float(to_pixels((k++ - 0.5) * slot));
        // The mark runs from below the axis up to it, then diagonally onto the floor toward the
        // back wall.
        gfx::point_f mark[] = { { x, float(to_pixels(-0.2 * depth)) }, { x, 0 }, { x + d, d } };
        graphics().draw_lines(pen, mark, 3);
        // The name hangs below the axis by the label gap and the tick height, centred on the slot.
        draw_text(series->name, font, centred, x, -float(label_gap + tick_size_v));
    }
}

void axis_3d_t::draw_bar(int x, int y, int width, int height, const x_label_t& label)
{
    auto& g = graphics();
    auto c = label.color;
    int d = depth;
    // The front face is filled and outlined in the label colour itself.
    g.fill_rectangle(gfx::brush_t::solid(c), gfx::rect_i { x, y, width, height });
    g.draw_rectangle(gfx::pen_t { c, 1.0f }, gfx::rect_i { x, y, width, height });
    auto side_color = shade(c, -50);
    // The side face is a parallelogram from the right edge of the front, shifted d right and up.
    gfx::point_i side[]
        = { { x + width, y }, { x + width, y + height }, { x + width + d, y + height + d }, { x + width + d, y + d } };
    g.fill_polygon(gfx::brush_t::solid(side_color), side, 4, gfx::fill_mode::alternate);
    g.draw_polygon(gfx::pen_t { side_color, 1.0f }, side, 4);
    auto top_color = shade(c, 50);
    // y grows upward here, so y + height is the top of the front face, and the top face starts
    // there.
    gfx::point_i top[] = { { x, y + height }, { x + width, y + height }, { x + width + d, y + height + d },
        { x + d, y + height + d } };
    g.fill_polygon(gfx::brush_t::solid(top_color), top, 4, gfx::fill_mode::alternate);
    g.draw_polygon(gfx::pen_t { top_color, 1.0f }, top, 4);
}
