#include "axes/axis_2d.h"

#include <algorithm>

#include "data/chart_data.h"
#include "graphs/graph_base.h"

namespace {
constexpr gfx::argb grid_color = 0xFFA9A9A9;
}

double axis_2d_t::value_scale() const
{
    auto& d = data();
    if (d.value_max == d.value_min)
        return 0.0;
    return double(plot_height - top_reserve) / (double(d.value_max) - d.value_min);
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
    bool centred_value = mode == 3 || mode == 4;
    bool centred_category = mode == 2 || mode == 4;
    if (centred_value)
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

axis_2d_t::centred_ticks axis_2d_t::centred_value_ticks() const
{
    auto& d = data();
    unsigned room = static_cast<unsigned>(std::max(plot_height - top_reserve, 0));
    unsigned spacing = d.tick_count ? room / d.tick_count : 0;
    int span = static_cast<int>(spacing * d.tick_count);
    return { -span / 2, spacing };
}

void axis_2d_t::draw_value_ticks(const gfx::pen_t& pen)
{
    auto& d = data();
    if (d.tick_count == 0)
        return;
    int mode = d.quadrant;
    float w = float(plot_width);
    if (mode == 1 || mode == 2) {
        unsigned spacing = static_cast<unsigned>(std::max(plot_height - top_reserve, 0)) / d.tick_count;
        for (unsigned i = 1; i <= d.tick_count; ++i) {
            int y = static_cast<int>(i * spacing);
            graphics().draw_line(pen, { -3, float(y) }, { 3, float(y) });
            if (d.show_grid)
                draw_grid_line(0, float(y), w, float(y));
            draw_number(
                d.value_min + int(i) * d.value_step, -float(label_gap + tick_size), float(y + value_label_height / 2));
        }
        return;
    }
    // Centred value axis: the ticks run from value_min at the bottom to value_max at the top,
    // the numbers stand 10 pixels left of the axis (mode 3) or of the left end of the category
    // axis (mode 4), 6 pixels above their tick; the "0" label marks the origin and takes the
    // place of a 0 among the numbers.
    auto ticks = centred_value_ticks();
    float number_x = mode == 3 ? -10.0f : -float(plot_width / 2) - 10.0f;
    float grid_left = mode == 3 ? 0.0f : -float(plot_width / 2);
    float grid_right = mode == 3 ? w : float(plot_width / 2);
    for (unsigned i = 0; i <= d.tick_count; ++i) {
        int y = ticks.first + static_cast<int>(i * ticks.spacing);
        graphics().draw_line(pen, { -3, float(y) }, { 3, float(y) });
        if (d.show_grid)
            draw_grid_line(grid_left, float(y), grid_right, float(y));
        int value = d.value_min + int(i) * d.value_step;
        if (value != 0)
            draw_number(value, number_x, float(y + 6));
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
    unsigned k = 1;
    for (auto const& series : d.series_list) {
        float x = float(category_position(k++, n));
        graphics().draw_line(pen, { x, -float(tick_size) }, { x, float(tick_size) });
        draw_text(series->name, font, centred, x, -float(label_gap));
    }
}
