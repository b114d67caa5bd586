// The common base of every graph kind: the fixed order in which a chart is drawn at a size onto
// a graphics object (white background, plot area, title, legend, sign mode, axis, graph), the
// title and the legend, and the legend's entry texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/gfx.h"
#include "platform/window.h"

class axis_base;
class chart_data_t;

class graph_base {
public:
    graph_base(chart_data_t* data, std::uint32_t flags)
        : data(data)
        , flags(flags)
    {
    }
    virtual ~graph_base();

    // The graph's own step, after the axis is drawn; only called when the chart has a series.
    virtual void draw() = 0;
    virtual void detect_quadrant();
    // Text of legend entry i (x key i).
    virtual std::u16string legend_text(int i);

    // Draws the chart at a size on what is selected into a device context.
    void draw_to_dc(HDC dc, int width, int height);
    // The drawing sequence on a graphics object.
    void render(gfx::graphics_t& graphics, int width, int height);

    // Draws the title and returns its bottom edge, or 0 when it is not drawn.
    int draw_title();
    // Draws the legend and returns its left edge.
    int draw_legend();
    // The part of a text that can show in the current drawing at a font (shown_text): every
    // text is measured and drawn through it.
    std::u16string shown(std::u16string_view text, const gfx::font_t& font) const;

    chart_data_t* data; // read only
    std::shared_ptr<axis_base> axis; // created by the graph's constructor
    gfx::graphics_t* graphics { nullptr }; // set for the duration of one drawing
    std::uint32_t flags; // the chart's style word without its low byte
    int width { 0 }, height { 0 }; // size of the current drawing

protected:
    std::u16string base_legend_text(int i);
};
