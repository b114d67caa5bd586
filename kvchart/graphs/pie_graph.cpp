/*
 * Draws pies, one per series, in equal slots across the plot. draw measures the callout room and
 * sizes the radii from the slot and the height. For each series it then writes the name, draws a
 * slice for each x key with a positive value starting at 160 degrees, and draws that pie's
 * callouts on top. draw_slice advances start_angle and queues a callout at the slice's middle
 * angle, while draw_side_wall shades the part of a 3D slice between 180 and 360 degrees. The
 * finished callouts accumulate in drawn, and shape keeps the last geometry. legend_text appends a
 * share percentage for a single series.
 */
#include "graphs/pie_graph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "axes/pie_axis.h"
#include "data/chart_data.h"
#include "graphs/pixels.h"
#include "kvchart/kvchart.h"

namespace {

constexpr double radians_per_degree = 0.017453292519943295;
// Every bit of the callout choice, those kvchart.h names and those it keeps free.
constexpr std::uint32_t callout_bits = 0x000F0000;

gfx::argb shade(gfx::argb c, int delta)
{
    // Shifts each colour channel by delta, clamped to 0…255, and keeps alpha; used to light or
    // darken the side wall.
    auto channel = [delta](int v) { return std::clamp(v + delta, 0, 255); };
    return gfx::make_argb(
        gfx::alpha_of(c), channel(gfx::red_of(c)), channel(gfx::green_of(c)), channel(gfx::blue_of(c)));
}

std::u16string one_decimal(double value)
{
    char text[64];
    // snprintf stays within the buffer; the ASCII result is widened to UTF-16 character by
    // character. For example, 12.345 gives "12.3".
    std::snprintf(text, sizeof text, "%.1f", value);
    return std::u16string(text, text + std::char_traits<char>::length(text));
}

} // namespace

pie_graph_t::pie_graph_t(chart_data_t* data, bool three_d)
    : graph_base(data, CHS_CALLOUT_PERCENT | CHS_LEGEND_LABEL)
    , three_d(three_d)
{
    axis = std::make_shared<pie_axis_t>(this, three_d);
}

double pie_graph_t::wrap(double degrees)
{
    // For example, -90 becomes 270 and 450 becomes 90.
    while (degrees < 0)
        degrees += 360;
    while (degrees >= 360)
        degrees -= 360;
    return degrees;
}

int pie_graph_t::quadrant_of(double degrees)
{
    // For example, 45 gives 1, 90 gives 2, 270 gives 4, and -10 wraps to 350 and gives 4.
    return static_cast<int>(wrap(degrees) * (1.0 / 90) + 1);
}

gfx::point_f pie_graph_t::ellipse_point(double degrees, double a, double b)
{
    // x = ab/√(t²a²+b²) is the positive x where the line y = t·x meets the ellipse, and y = |t·x|.
    // The quadrant then restores the signs; for example, 0° gives (a, 0) and 180° gives (−a, 0).
    double t = std::tan(degrees * radians_per_degree);
    double x = a * b / std::sqrt(t * t * a * a + b * b);
    double y = std::abs(t * x);
    int q = quadrant_of(degrees);
    if (q == 2 || q == 3)
        x = -x;
    if (q == 3 || q == 4)
        y = -y;
    return { float(x), float(y) };
}

void pie_graph_t::measure_callouts()
{
    auto font = axis_base::arial(data->category_label_font_size, gfx::font_style_regular);
    // The callout room is the widest label (only when labels are shown) plus the width of " 100%",
    // the widest percentage; its height is the taller of the two.
    float label_width = 0, label_height = 0, percent_width = 0, percent_height = 0;
    if (flags & CHS_CALLOUT_LABEL)
        for (unsigned j = 0; j < data->max_point_count; ++j) {
            auto box = graphics->measure_string(shown(data->get_x_label(int(j)).text, font), font, {}, nullptr);
            label_width = std::max(label_width, box.width);
            label_height = std::max(label_height, box.height);
        }
    if (flags & CHS_CALLOUT_PERCENT) {
        auto box = graphics->measure_string(u" 100%", font, {}, nullptr);
        percent_width = box.width;
        percent_height = box.height;
    }
    shape.callout_width = label_width + percent_width;
    shape.callout_height = std::max(label_height, percent_height);
}

void pie_graph_t::draw()
{
    // With no callout bit set, the constructor's defaults are put back into flags, and they stay
    // there for later drawings.
    if ((flags & callout_bits) == 0)
        flags |= CHS_CALLOUT_PERCENT | CHS_LEGEND_LABEL;
    measure_callouts();
    drawn.clear();
    auto& pie_axis = static_cast<pie_axis_t&>(*axis);
    unsigned n = static_cast<unsigned>(data->series_list.size());
    int w = pie_axis.plot_width, h = pie_axis.plot_height, d = pie_axis.pie_depth;
    // n is at least 1 here, because render calls draw only when there is a series.
    shape.slot = static_cast<unsigned>(std::max(w, 0)) / n;
    int rx = to_pixels((double(shape.slot) - 2 * shape.callout_width) * 0.5);
    int ry = to_pixels((double(h) - 2 * shape.callout_height - d) * 0.5);
    // In a small chart the room kept for the callouts would leave no pie at all; the pie keeps
    // at least a third of its slot's width and of the height, and its callouts reach further.
    rx = std::max(rx, static_cast<int>(shape.slot / 6));
    ry = std::max(ry, (h - d) / 6);
    // Flat pies are circles. 3D pies are at most 0.8 of rx tall and at most twice as wide as tall.
    // For example, slot 300 with callout width 60 gives rx 90; h 250, callout height 15 and depth
    // 20 give ry 100, which becomes 72.
    if (d == 0) {
        rx = ry = std::min(rx, ry);
    } else if (ry > rx) {
        ry = to_pixels(rx * 0.8);
    } else if (rx > 2 * ry) {
        rx = 2 * ry;
    }
    shape.radius_x = rx;
    shape.radius_y = ry;
    // The centre is raised by d above the middle of the height, which leaves room for the side
    // wall drawn d lower.
    shape.centre_y = d + (h - d) / 2;

    auto name_font = axis_base::arial(data->pie_name_font_size, gfx::font_style_bold);
    auto callout_font = axis_base::arial(data->category_label_font_size, gfx::font_style_regular);
    gfx::string_format_t centred { 0, gfx::string_alignment::center };
    int k = 0;
    for (auto const& series : data->series_list) {
        // Pie k is centred in its slot; for example, slot 300 puts the centres at 150 and 450.
        pie_rect = gfx::rect_i { to_pixels((k + 0.5) * shape.slot - rx), shape.centre_y - ry, 2 * rx, 2 * ry };
        ++k;
        gfx::point_f name_anchor { float(pie_rect.x + pie_rect.width / 2), 0 };
        // The name is drawn in page coordinates with the world transform reset. Its anchor at plot
        // y 0 is converted first, and the transform is restored afterwards.
        graphics->transform_points_page_from_world(&name_anchor, 1);
        auto world = graphics->world_transform();
        graphics->reset_world_transform();
        graphics->draw_string(shown(series->name, name_font), name_font,
            gfx::rect_f { name_anchor.x, name_anchor.y, 0, 0 }, &centred, gfx::brush_t::solid(0xFF000000));
        graphics->set_world_transform(world);

        total = chart_data_t::series_sum(*series);
        // Every pie begins at 160 degrees, whatever the previous pie did.
        start_angle = 160;
        // A series that adds up to nothing or less has no shares to show; a pie without room
        // has nowhere to show them.
        if (total <= 0 || rx <= 0 || ry <= 0)
            continue;
        graphics->set_smoothing_mode(gfx::smoothing_mode::high_quality);
        for (unsigned j = 0; j < data->max_point_count; ++j) {
            int v = chart_data_t::point_of(*series, int(j));
            // Zero and negative values get no slice and no callout.
            if (v <= 0)
                continue;
            auto const& label = data->get_x_label(int(j));
            draw_slice(
                v, label.color, (flags & CHS_CALLOUT_LABEL) ? shown(label.text, callout_font) : std::u16string());
        }
        graphics->set_smoothing_mode(gfx::smoothing_mode::default_mode);
        for (auto const& callout : callouts)
            draw_callout(callout);
        // The callouts are drawn after all the pie's slices, so no slice covers them. They are
        // then kept in drawn, and callouts is emptied for the next pie.
        drawn.insert(drawn.end(), callouts.begin(), callouts.end());
        callouts.clear();
    }
}

void pie_graph_t::draw_slice(int value, std::uint32_t color, const std::u16string& text)
{
    // For example, values 1, 1 and 2 in a total of 4 give sweeps of 90, 90 and 180 degrees and
    // callouts of 25.0%, 25.0% and 50.0%.
    float fraction = static_cast<float>(double(value) / total);
    float sweep = fraction * 360;
    // A 3D slice draws its wall first so that the top face covers the wall's upper edge. A flat
    // slice gets an outline in its own colour before the fill.
    if (three_d) {
        draw_side_wall(start_angle, sweep, color);
        graphics->fill_pie(gfx::brush_t::solid(color), pie_rect, start_angle, sweep);
    } else {
        graphics->draw_pie(gfx::pen_t { color, 1.0f }, pie_rect, start_angle, sweep);
        graphics->fill_pie(gfx::brush_t::solid(color), pie_rect, start_angle, sweep);
    }
    float middle = start_angle + sweep * 0.5f;
    start_angle += sweep;
    int rx = pie_rect.width / 2, ry = pie_rect.height / 2;
    // The anchor is the rim point at the slice's middle angle. For example, a slice from 160 to
    // 250 anchors at 205, in quadrant 3.
    auto offset = ellipse_point(middle, rx, ry);
    callout_t callout;
    callout.x = float(pie_rect.x + rx) + offset.x;
    callout.y = float(pie_rect.y + ry) + offset.y;
    callout.quadrant = quadrant_of(middle);
    callout.text = text;
    if (flags & CHS_CALLOUT_PERCENT)
        callout.text += u" " + one_decimal(fraction * 100.0) + u"%";
    callouts.push_back(std::move(callout));
}

void pie_graph_t::draw_side_wall(float start, float sweep, std::uint32_t color)
{
    // Only the part between 180 and 360 degrees has a wall. For example, a slice from 160 sweeping
    // 90 gets a wall from 180 to 250. A slice ending by 180, or lying past 360 after earlier
    // slices, gets none.
    float a = std::max(start, 180.0f), b = std::min(start + sweep, 360.0f);
    if (b <= a)
        return;
    int d = static_cast<pie_axis_t&>(*axis).pie_depth;
    // The wall is lightened by 50 where it starts before 270 degrees and darkened otherwise, with
    // a gradient across the box the edge points span.
    auto colour_at = [color](float angle) { return angle < 270 ? shade(color, 50) : shade(color, -50); };
    gfx::path_t path;
    // The outline follows the rim from a to b and then back along the same arc d lower.
    path.add_arc(pie_rect, a, b - a);
    path.add_arc(gfx::rect_i { pie_rect.x, pie_rect.y - d, pie_rect.width, pie_rect.height }, b, -(b - a));
    int rx = pie_rect.width / 2, ry = pie_rect.height / 2;
    auto edge_a = ellipse_point(a, rx, ry), edge_b = ellipse_point(b, rx, ry);
    float left = std::min(edge_a.x, edge_b.x) + pie_rect.x + rx;
    float right = std::max(edge_a.x, edge_b.x) + pie_rect.x + rx + 1;
    float bottom = std::min(edge_a.y, edge_b.y) + pie_rect.y + ry - d;
    float top = std::max(edge_a.y, edge_b.y) + pie_rect.y + ry;
    graphics->fill_path(
        gfx::brush_t::linear(gfx::rect_f { left, bottom, right - left, top - bottom }, colour_at(a), colour_at(b)),
        path);
}

void pie_graph_t::draw_callout(const callout_t& callout)
{
    auto font = axis_base::arial(data->category_label_font_size, gfx::font_style_regular);
    // Right-side callouts (quadrants 1 and 4) grow rightward from their anchor, left-side ones
    // leftward.
    bool right_side = callout.quadrant == 1 || callout.quadrant == 4;
    gfx::string_format_t format { 0, right_side ? gfx::string_alignment::near : gfx::string_alignment::far };
    auto box = graphics->measure_string(callout.text, font, gfx::rect_f { callout.x, callout.y, 0, 0 }, &format);
    // Upper callouts sit above their anchor, lower ones below it (y grows upward here).
    if (callout.quadrant == 3 || callout.quadrant == 4)
        box.y -= box.height;
    graphics->fill_rectangle(gfx::brush_t::solid(0xFFFFFFE0), box);
    graphics->draw_rectangle(gfx::pen_t { 0xFF000000, 1.0f }, box);
    // The text starts at the box's lower corner on the anchor side. It is drawn in page
    // coordinates with the world transform reset, as the pie names are.
    gfx::point_f anchor { right_side ? box.x : box.x + box.width, box.y + box.height };
    graphics->transform_points_page_from_world(&anchor, 1);
    auto world = graphics->world_transform();
    graphics->reset_world_transform();
    graphics->draw_string(
        callout.text, font, gfx::rect_f { anchor.x, anchor.y, 0, 0 }, &format, gfx::brush_t::solid(0xFF000000));
    graphics->set_world_transform(world);
}

std::u16string pie_graph_t::legend_text(int i)
{
    auto text = base_legend_text(i);
    // A percentage is added only with one series and CHS_LEGEND_PERCENT, with no percent sign. For
    // example, values 1 and 3 give "label, 25.0" for key 0.
    if (data->series_list.size() != 1 || !(flags & CHS_LEGEND_PERCENT))
        return text;
    auto const& series = *data->series_list.front();
    auto sum = chart_data_t::series_sum(series);
    if (sum <= 0)
        return text; // no shares of nothing
    auto percent = one_decimal(chart_data_t::point_of(series, i) * 100.0 / sum);
    return text.empty() ? percent : text + u", " + percent;
}
