/*
 * Holds the plot area and the origin shared by every axis, with the helpers the axes draw through.
 * Each derived layout fills origin_x, origin_y, plot_width and plot_height; apply_quadrant may
 * then move the origin, and install_coordinates turns all this into a world transform with y
 * pointing up. draw_text briefly leaves that transform to draw upright text. The data, the
 * graphics object and the drawing size are read through graph.
 */
#include "axes/axis_base.h"

#include "data/chart_data.h"
#include "graphs/graph_base.h"

int axis_base::baseline_value() const
{
    // Axes that centre the value axis override this to put 0 at the origin.
    return data().value_min;
}

void axis_base::apply_quadrant(int mode)
{
    if (!follows_quadrant())
        return;
    if (mode == 2 || mode == 4)
        origin_x += plot_width / 2;
    // Device y grows downward, so subtracting moves the origin up to the middle of the value axis.
    if (mode == 3 || mode == 4)
        origin_y -= plot_height / 2;
}

gfx::font_t axis_base::arial(float size_pt, int style)
{
    return gfx::font_t { "Arial", size_pt, style, gfx::unit::point };
}

void axis_base::draw_flat_bar(gfx::graphics_t& graphics, int x, int y, int width, int height, std::uint32_t color)
{
    graphics.fill_rectangle(gfx::brush_t::solid(color), gfx::rect_i { x, y, width, height });
    graphics.draw_rectangle(gfx::pen_t { 0xFF000000, 1.0f }, gfx::rect_i { x, y, width, height });
}

int axis_base::drawing_mode() const
{
    return follows_quadrant() ? data().quadrant : 1;
}

chart_data_t& axis_base::data() const
{
    return *graph->data;
}
gfx::graphics_t& axis_base::graphics() const
{
    return *graph->graphics;
}
int axis_base::drawing_width() const
{
    return graph->width;
}
int axis_base::drawing_height() const
{
    return graph->height;
}

void axis_base::install_coordinates()
{
    // Plot point (x, y) lands on device (origin_x + x, origin_y − y).
    graphics().set_world_transform(gfx::matrix_t { 1, 0, 0, -1, float(origin_x), float(origin_y) });
}

void axis_base::draw_text(
    std::u16string_view text, const gfx::font_t& font, const gfx::string_format_t& format, float x, float y)
{
    // Text is not drawn in the flipped system, or it would stand on its head.
    gfx::point_f anchor { x, y };
    // The anchor is turned into page coordinates before the transform is reset, so it still marks
    // the same spot.
    graphics().transform_points_page_from_world(&anchor, 1);
    graphics().reset_world_transform();
    graphics().draw_string(graph->shown(text, font), font, gfx::rect_f { anchor.x, anchor.y, 0, 0 }, &format,
        gfx::brush_t::solid(0xFF000000));
    // Puts back the flipped system that callers go on drawing in.
    install_coordinates();
}
