/*
 * Carries out one drawing. render clears the target to white and has the axis lay out the plot
 * area. It shrinks that area by the title's height and to the left of the legend, settles the sign
 * mode, and draws the axis and then the graph's own step. At the end it resets the world transform
 * and drops the graphics pointer. draw_to_dc wraps render for a device context and turns a
 * reported drawing error into an exception. Title and legend texts pass through shown before they
 * are measured, so text too long for the drawing is cut first.
 */
#include "graphs/graph_base.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "axes/axis_base.h"
#include "data/chart_data.h"
#include "graphs/pixels.h"
#include "graphs/shown_text.h"
#include "kvchart/kvchart.h"

graph_base::~graph_base() = default;

void graph_base::detect_quadrant()
{
    data->detect_quadrant();
}

void graph_base::draw_to_dc(HDC dc, int width, int height)
{
    // A failure goes to the caller, so the window procedure shows it like any other.
    auto on_dc = gfx::graphics_t::from_hdc(dc);
    if (!on_dc)
        throw std::runtime_error("the chart cannot be drawn: the device context has no surface");
    render(*on_dc, width, height);
    if (auto failure = on_dc->drawing_error(); !failure.empty())
        throw std::runtime_error("the chart cannot be drawn: " + failure);
}

void graph_base::render(gfx::graphics_t& target, int w, int h)
{
    // Must be set before any step below, because the title, the legend and the graph all draw
    // through it. It is cleared at the end, so the pointer does not outlive the target.
    graphics = &target;
    target.fill_rectangle(gfx::brush_t::solid(0xFFFFFFFF), gfx::rect_i { 0, 0, w, h });
    width = w;
    height = h;
    axis->layout();
    if (!data->title.empty())
        axis->plot_height -= draw_title();
    // The plot ends legend_gap pixels before the legend's left edge, counted from origin_x.
    if (data->show_legend)
        axis->plot_width = draw_legend() - axis->legend_gap - axis->origin_x;
    // Runs once the plot size is final and before the axis draws, so the axis is drawn in the mode
    // that applies.
    detect_quadrant();
    axis->apply_quadrant(data->quadrant);
    axis->draw();
    if (!data->series_list.empty())
        draw();
    target.reset_world_transform();
    graphics = nullptr;
}

int graph_base::draw_title()
{
    if (data->title_font_size < 8)
        return 0;
    gfx::string_format_t centred { 0, gfx::string_alignment::center };
    gfx::rect_f anchor { float(width / 2), 10.0f, 0, 0 };
    // What can show at the smallest size tried holds what can show at every larger one.
    auto title = shown(data->title, axis_base::arial(8, gfx::font_style_bold));
    // Tries sizes from the chosen one down to 8 points in whole-point steps. The first size whose
    // centred text is narrower than the drawing and starts at least 5 pixels from the left is
    // drawn. If none fits, nothing is drawn and 0 is returned.
    for (float size = data->title_font_size; size >= 8; size -= 1.0f) {
        auto font = axis_base::arial(size, gfx::font_style_bold);
        auto measured = graphics->measure_string(title, font, anchor, &centred);
        if (float(width) > measured.width && measured.x >= 5.0f) {
            graphics->draw_string(title, font, anchor, &centred, gfx::brush_t::solid(0xFF000000));
            // The title's bottom edge, which render takes off the plot height.
            return to_pixels(measured.y + measured.height);
        }
    }
    return 0;
}

int graph_base::draw_legend()
{
    auto heading_font = axis_base::arial(data->legend_font_size, gfx::font_style_bold);
    auto entry_font = axis_base::arial(data->legend_font_size, gfx::font_style_regular);
    gfx::string_format_t centred { 0, gfx::string_alignment::center };
    auto black = gfx::brush_t::solid(0xFF000000);

    auto heading = graphics->measure_string(u"legend", heading_font, {}, &centred);
    // The box starts as the heading plus 3 pixels on each side and grows with each entry. The
    // swatch side is the tallest entry height so far, plus a 13-pixel margin in the width.
    float box_width = heading.width + 6, box_height = heading.height + 6;
    float swatch = 0, step = 0;
    std::vector<std::u16string> entries;
    for (unsigned i = 0; i < data->max_point_count; ++i) {
        entries.push_back(shown(legend_text(int(i)), entry_font));
        auto entry = graphics->measure_string(entries.back(), entry_font, {}, nullptr);
        swatch = std::max(swatch, entry.height);
        box_width = std::max(box_width, entry.width + swatch + 13);
        box_height += entry.height + 6;
        // Rows advance by the last entry's height plus 6 pixels.
        step = entry.height + 6;
    }
    // The legend stands 5 pixels from the right edge and is centred vertically on the drawing.
    float left = float(width - 5) - box_width;
    float top = float(height / 2) - box_height * 0.5f;
    graphics->draw_rectangle(gfx::pen_t { 0xFF000000, 1.0f }, gfx::rect_f { left, top, box_width, box_height });
    graphics->draw_string(
        u"legend", heading_font, gfx::rect_f { left, top + 3, box_width, box_height }, &centred, black);

    float x = left + swatch + 10, y = top + 3 + heading.height;
    gfx::string_format_t near_format { 0, gfx::string_alignment::near };
    for (unsigned i = 0; i < data->max_point_count; ++i) {
        axis_base::draw_flat_bar(*graphics, to_pixels(x - 5 - swatch), to_pixels(y + 2), to_pixels(swatch),
            to_pixels(swatch - 4), data->get_x_label(int(i)).color);
        graphics->draw_string(entries[i], entry_font, gfx::rect_f { x, y, box_width, box_height }, &near_format, black);
        y += step;
    }
    return to_pixels(left);
}

std::u16string graph_base::shown(std::u16string_view text, const gfx::font_t& font) const
{
    return shown_text(text, font.pixel_size(), std::max(width, height));
}

std::u16string graph_base::base_legend_text(int i)
{
    // Without a legend choice the x label text is shown; the choice itself stays as it was set.
    std::uint32_t shown = (flags & CHS_LEGEND_MASK) == 0 ? flags | CHS_LEGEND_LABEL : flags;
    std::u16string label, value;
    if (data->series_list.size() == 1) {
        if (shown & CHS_LEGEND_LABEL)
            label = data->get_x_label(i).text;
        if (shown & CHS_LEGEND_VALUE) {
            auto text = std::to_string(chart_data_t::point_of(*data->series_list.front(), i));
            value.assign(text.begin(), text.end());
        }
    } else {
        label = data->get_x_label(i).text;
    }
    if (label.empty())
        return value;
    if (value.empty())
        return label;
    return label + u", " + value;
}

std::u16string graph_base::legend_text(int i)
{
    return base_legend_text(i);
}
