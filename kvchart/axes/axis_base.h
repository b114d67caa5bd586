// The base of every axis: the plot area of a chart inside the drawing size, the flipped
// coordinate system the graphs draw in (x to the right, y upward from the origin), and text
// drawing in page coordinates at anchors given in that system.
#pragma once

#include <string_view>

#include "data/x_label.h"
#include "platform/gfx.h"

class graph_base;
class chart_data_t;

class axis_base {
public:
    explicit axis_base(graph_base* graph)
        : graph(graph)
    {
    }
    virtual ~axis_base() = default;

    virtual void draw() = 0;
    virtual void layout() = 0;
    // Pixels per value unit; 0 when the range is empty.
    virtual double value_scale() const = 0;
    // One bar at (x, y) extending width to the right and height upward, in plot coordinates.
    virtual void draw_bar(int x, int y, int width, int height, const x_label_t& label) = 0;

    // The value the category axis stands for: bars rise from it. The range minimum, except
    // where a centred value axis puts 0 at the origin.
    virtual int baseline_value() const;

    // Moves the origin to the middle of the category axis (mode 2), of the value axis (mode 3),
    // or both (mode 4). Only the flat axis can draw itself around a moved origin; the 3D box
    // and the pies keep theirs, or they would be pushed out of the drawing.
    void apply_quadrant(int mode);

    // Arial at a size in points, regular (0) or bold (1).
    static gfx::font_t arial(float size_pt, int style);
    // A filled rectangle in the label colour with a black outline, in the current coordinates.
    static void draw_flat_bar(gfx::graphics_t& graphics, int x, int y, int width, int height, std::uint32_t color);

    graph_base* graph; // owner; gives the drawing size, the data and the graphics object
    int origin_x { 0 }, origin_y { 0 }; // device pixels
    int plot_width { 0 }, plot_height { 0 };
    int min_caption_font { 8 }; // points
    int left_margin { 5 }, top_margin { 5 }, right_margin { 5 }, bottom_margin { 5 };
    int tick_size { 3 };
    int tick_size_v { 3 };
    int caption_width { 20 };
    int caption_height { 20 };
    int label_gap { 5 };
    int value_label_height { 20 };
    int value_label_width { 0 };
    int category_label_height { 20 };
    int top_reserve { 10 };
    int legend_gap { 10 };

protected:
    // Whether apply_quadrant moves this axis's origin.
    virtual bool follows_quadrant() const { return false; }
    // The quadrant mode this axis draws in: the data's, or 1 for an axis that keeps its origin.
    int drawing_mode() const;
    chart_data_t& data() const;
    gfx::graphics_t& graphics() const;
    int drawing_width() const;
    int drawing_height() const;
    // Installs the world transform (1, 0, 0, -1, origin_x, origin_y).
    void install_coordinates();
    // Draws black text at an anchor given in plot coordinates, placed by the format.
    void draw_text(
        std::u16string_view text, const gfx::font_t& font, const gfx::string_format_t& format, float x, float y);
};
