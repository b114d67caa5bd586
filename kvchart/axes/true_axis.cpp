/*
 * Lays out the bar graphs' plot area around the value numbers, captions and category labels, and
 * draws the captions and value ticks that the flat and 3D axes share. layout sets the origin and
 * plot size that every later drawing step reads. draw_captions_and_ticks first fits the caption
 * font, then calls the derived draw_value_ticks and draw_category_labels; these walk the ticks
 * with for_each_value_tick and write numbers with draw_number.
 */
#include "axes/true_axis.h"

#include <algorithm>

#include "data/chart_data.h"
#include "graphs/graph_base.h"
#include "graphs/pixels.h"

std::u16string true_axis::decimal(std::int64_t value)
{
    auto text = std::to_string(value);
    // Digits and the minus sign are ASCII, so widening each char to char16_t keeps the text exact.
    return std::u16string(text.begin(), text.end());
}

void true_axis::layout()
{
    auto& d = data();
    auto measured = graphics().measure_string(
        decimal(d.value_max), arial(d.value_label_font_size, gfx::font_style_regular), gfx::rect_f {}, nullptr);
    // Only the number of value_max is measured to set the room kept left of the axis.
    value_label_width = to_pixels(measured.width);
    // From left to right: margin, caption, gap, number, gap, tick, then the origin.
    origin_x = value_label_width + left_margin + 2 * label_gap + tick_size + caption_width;
    // From the bottom up: margin, caption, category labels, two gaps and the tick, then the
    // origin.
    origin_y = drawing_height() - 2 * label_gap - category_label_height - caption_height - tick_size_v - bottom_margin;
    plot_height = origin_y - top_margin;
    plot_width = drawing_width() - right_margin - origin_x;
}

void true_axis::draw_number(std::int64_t value, float x, float y)
{
    draw_text(decimal(value), arial(data().value_label_font_size, gfx::font_style_regular),
        gfx::string_format_t { 0, gfx::string_alignment::far }, x, y);
}

void true_axis::for_each_value_tick(int rows, const std::function<void(const value_tick&)>& draw) const
{
    auto& d = data();
    std::uint64_t count = d.tick_count;
    if (count == 0 || rows <= 0)
        return;
    auto value_of
        = [&](std::uint64_t i) { return std::int64_t { d.value_min } + static_cast<std::int64_t>(i) * d.value_step; };
    auto row_count = static_cast<std::uint64_t>(rows);
    // Example: 200 rows and 6 ticks give a spacing of 33, so ticks stand at rows 33, 66 and on up
    // to 198.
    if (std::uint64_t spacing = row_count / count; spacing > 0) {
        for (std::uint64_t i = 1; i <= count; ++i)
            draw({ value_of(i), static_cast<int>(i * spacing), true, static_cast<int>(spacing) });
        return;
    }
    auto line = static_cast<std::uint64_t>(std::max(value_label_height, 1));
    for (std::uint64_t row = 1; row <= row_count; ++row) {
        // (row + 1) × count stays below 2^63: rows < 2^31 and count <= 2^32.
        std::uint64_t last_on_row = std::min(count, ((row + 1) * count - 1) / row_count);
        // With 100 rows and value_label_height 20, rows 100, 80, 60, 40 and 20 carry numbers.
        draw({ value_of(last_on_row), static_cast<int>(row), (row_count - row) % line == 0, 0 });
    }
}

void true_axis::draw_captions_and_ticks()
{
    auto& d = data();
    gfx::string_format_t vertical { gfx::string_format_direction_vertical, gfx::string_alignment::center };
    gfx::string_format_t horizontal { 0, gfx::string_alignment::center };

    float size = d.caption_font_size;
    gfx::rect_f measured {};
    // The size drops a point at a time until the value caption, written vertically, is shorter
    // than the plot height.
    while (size >= min_caption_font) {
        auto font = arial(size, gfx::font_style_bold);
        measured = graphics().measure_string(graph->shown(d.value_caption, font), font, {}, &vertical);
        if (plot_height > measured.height)
            break;
        size -= 1.0f;
    }
    // Starts from the size already reached, so both captions end up at the same size.
    while (size >= min_caption_font) {
        auto font = arial(size, gfx::font_style_bold);
        measured = graphics().measure_string(graph->shown(d.category_caption, font), font, {}, &horizontal);
        if (plot_width > measured.width)
            break;
        size -= 1.0f;
    }
    auto font = arial(size, gfx::font_style_bold);
    auto category_height
        = graphics().measure_string(graph->shown(d.category_caption, font), font, {}, &horizontal).height;
    int w = plot_width, h = plot_height;
    int mode = drawing_mode();
    bool centred_value = mode == 3 || mode == 4;
    bool centred_category = mode == 2 || mode == 4;
    // x = left_margin − origin_x is the left margin in plot coordinates; on a centred value axis
    // the caption is centred on the origin instead of the middle of the plot.
    draw_text(d.value_caption, font, vertical, float(left_margin - origin_x), centred_value ? 0.0f : float(h / 2));
    draw_text(d.category_caption, font, horizontal, centred_category ? 0.0f : float(w / 2),
        float(bottom_margin - drawing_height() + origin_y) + category_height);

    if (d.series_list.empty())
        return;
    gfx::pen_t pen { 0xFF000000, 1.0f };
    draw_value_ticks(pen);
    draw_category_labels(pen);
}
