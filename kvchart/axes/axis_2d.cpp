#include "axes/axis_2d.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "data/chart_data.h"
#include "graphs/graph_base.h"
#include "graphs/pixels.h"

namespace {
constexpr gfx::argb grid_color = 0xFFA9A9A9;
}

bool axis_2d_t::centred_value_axis() const
{
    return data().quadrant == 3 || data().quadrant == 4;
}

int axis_2d_t::baseline_value() const
{
    return centred_value_axis() ? 0 : data().value_min;
}

double axis_2d_t::value_scale() const
{
    auto& d = data();
    if (!centred_value_axis()) {
        if (d.value_max == d.value_min)
            return 0.0;
        return double(plot_height - top_reserve) / (double(d.value_max) - d.value_min);
    }
    // The farthest value the axis shows from 0, the last tick included (it lies beyond
    // value_max when the range is not a whole number of steps).
    double last_tick = double(d.value_min) + double(d.tick_count) * d.value_step;
    double reach = std::max({ std::abs(double(d.value_min)), std::abs(double(d.value_max)), std::abs(last_tick) });
    if (reach == 0)
        return 0.0;
    return double(std::max(plot_height - top_reserve, 0)) / (2 * reach);
}

int axis_2d_t::centred_position(std::int64_t value) const
{
    return to_pixels(double(value) * value_scale());
}

void axis_2d_t::draw_bar(int x, int y, int width, int height, const x_label_t& label)
{
    draw_flat_bar(graphics(), x, y, width, height, label.color);
}

void axis_2d_t::draw()
{
    install_coordinates();
    gfx::pen_t pen { 0xFF000000, 2.0f, gfx::pen_alignment::inset };
    float w = float(plot_width), h = float(plot_height);
    int mode = data().quadrant;
    bool centred_category = mode == 2 || mode == 4;
    if (centred_value_axis())
        graphics().draw_line(pen, { 0, -float(plot_height / 2) }, { 0, float(plot_height / 2) });
    else
        graphics().draw_line(pen, { 0, 0 }, { 0, h });
    if (centred_category)
        graphics().draw_line(pen, { -float(plot_width / 2), 0 }, { float(plot_width / 2), 0 });
    else
        graphics().draw_line(pen, { 0, 0 }, { w, 0 });
    draw_captions_and_ticks();
}

void axis_2d_t::draw_grid_line(float x1, float y1, float x2, float y2)
{
    graphics().draw_line(gfx::pen_t { grid_color, 1.0f }, { x1, y1 }, { x2, y2 });
}

void axis_2d_t::draw_zero_label(float x, float y)
{
    draw_text(u"0", arial(data().value_label_font_size, gfx::font_style_regular),
        gfx::string_format_t { 0, gfx::string_alignment::far }, x, y);
}

void axis_2d_t::draw_value_ticks(const gfx::pen_t& pen)
{
    auto& d = data();
    if (d.tick_count == 0)
        return;
    if (centred_value_axis()) {
        draw_centred_value_ticks(pen);
        return;
    }
    // A centred category axis (mode 2) reaches half the plot width to each side of the value
    // axis; the grid lines span it, not the room right of it, where the legend stands. The
    // numbers stand left of its left end, where the layout made room for them: beside the
    // centred value axis the middle group's bars would cover them.
    bool centred_category = d.quadrant == 2;
    float grid_left = centred_category ? -float(plot_width / 2) : 0.0f;
    float grid_right = centred_category ? float(plot_width / 2) : float(plot_width);
    float number_x = grid_left - float(label_gap + tick_size);
    for_each_value_tick(plot_height - top_reserve, [&](const value_tick& tick) {
        float y = float(tick.y);
        graphics().draw_line(pen, { -3, y }, { 3, y });
        // Where the ticks are closer than a row, a grid line on each would fill the plot: the
        // grid lines go with the numbers.
        if (!tick.numbered)
            return;
        if (d.show_grid)
            draw_grid_line(grid_left, y, grid_right, y);
        draw_number(tick.value, number_x, y + float(value_label_height / 2));
    });
}

void axis_2d_t::draw_centred_value_ticks(const gfx::pen_t& pen)
{
    // Each tick stands at its own value, from value_min at the bottom to the last step at the
    // top; the numbers stand 10 pixels left of the value axis (mode 3) or of the left end of
    // the category axis (mode 4), 6 pixels above their tick. The "0" label marks the origin and
    // takes the place of a 0 among the numbers.
    auto& d = data();
    bool centred_category = d.quadrant == 4;
    float number_x = centred_category ? -float(plot_width / 2) - 10.0f : -10.0f;
    float grid_left = centred_category ? -float(plot_width / 2) : 0.0f;
    float grid_right = centred_category ? float(plot_width / 2) : float(plot_width);
    auto draw_tick = [&](std::int64_t value, bool numbered) {
        float y = float(centred_position(value));
        graphics().draw_line(pen, { -3, y }, { 3, y });
        if (!numbered || value == 0)
            return;
        if (d.show_grid)
            draw_grid_line(grid_left, y, grid_right, y);
        draw_number(value, number_x, y + 6);
    };
    // Tick values in 64 bits: the last tick of a range near the ends of int lies beyond them.
    std::uint64_t count = d.tick_count;
    auto value_of
        = [&](std::uint64_t i) { return std::int64_t { d.value_min } + static_cast<std::int64_t>(i) * d.value_step; };
    double scale = value_scale();
    if (double(d.value_step) * scale >= 1.0) {
        // A row or more apart, the ticks fit the axis: at most one per row of it.
        for (std::uint64_t i = 0; i <= count; ++i)
            draw_tick(value_of(i), true);
    } else {
        // Closer ticks would draw over one another: one per row, the tick nearest the row's
        // value, with the ends exact; numbers at both ends and every value_label_height rows
        // down from the top, so a paint costs the same whatever the range.
        int bottom = centred_position(value_of(0)), top = centred_position(value_of(count));
        int line = std::max(value_label_height, 1);
        for (int y = bottom; y <= top; ++y) {
            std::uint64_t i = 0;
            if (y == top)
                i = count;
            else if (y != bottom && scale > 0) {
                double steps = std::round((y / scale - double(d.value_min)) / double(d.value_step));
                i = static_cast<std::uint64_t>(std::clamp(steps, 0.0, double(count)));
            }
            bool numbered = y == bottom || ((top - y) % line == 0 && y - bottom >= line);
            draw_tick(value_of(i), numbered);
        }
    }
    draw_zero_label(number_x, 6.0f);
}

int axis_2d_t::category_position(unsigned k, unsigned n) const
{
    int slot = static_cast<int>(static_cast<unsigned>(std::max(plot_width, 0)) / n);
    int mode = data().quadrant;
    if (mode == 1 || mode == 3)
        return slot * int(k) - slot / 2;
    if (n % 2 == 1 && k == (n + 1) / 2)
        return 0;
    return -plot_width / 2 - slot / 2 + int(k) * slot;
}

void axis_2d_t::draw_category_labels(const gfx::pen_t& pen)
{
    auto& d = data();
    auto n = static_cast<unsigned>(d.series_list.size());
    auto font = arial(d.category_label_font_size, gfx::font_style_bold);
    gfx::string_format_t centred { 0, gfx::string_alignment::center };
    // Under a centred value axis the bars of negative values hang below the category axis;
    // the names go to the foot of the plot area, where the layout left room for them.
    float name_y = centred_value_axis() ? -float(plot_height / 2 + label_gap) : -float(label_gap);
    unsigned k = 1;
    for (auto const& series : d.series_list) {
        float x = float(category_position(k++, n));
        graphics().draw_line(pen, { x, -float(tick_size) }, { x, float(tick_size) });
        draw_text(series->name, font, centred, x, name_y);
    }
}
