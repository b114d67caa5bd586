// Pies: one pie per series in equal slots across the plot area, one slice per x key with a
// positive value, and a callout per slice with its label text and/or percentage. The 3D kind
// gives each pie a shaded side wall.
#pragma once

#include <string>
#include <vector>

#include "graphs/graph_base.h"

class pie_graph_t final : public graph_base {
public:
    pie_graph_t(chart_data_t* data, bool three_d);
    void draw() override;
    std::u16string legend_text(int i) override;

    struct callout_t {
        std::u16string text;
        float x { 0 }, y { 0 }; // anchor, plot coordinates
        int quadrant { 1 }; // of the slice's middle angle
    };
    // Pie geometry of the last drawing, for whoever wants to know where the pies went.
    struct geometry_t {
        int radius_x { 0 }, radius_y { 0 };
        int centre_y { 0 };
        unsigned slot { 0 };
        float callout_width { 0 }, callout_height { 0 };
    };
    const geometry_t& geometry() const { return shape; }
    // Every callout of the last drawing, in the order drawn.
    const std::vector<callout_t>& drawn_callouts() const { return drawn; }

    // The point of an ellipse with half axes a and b at a true angle, relative to its centre.
    static gfx::point_f ellipse_point(double degrees, double a, double b);
    // 1 … 4 for the quarters of [0°, 360°) after wrapping the angle into that range.
    static int quadrant_of(double degrees);
    static double wrap(double degrees);

private:
    void measure_callouts();
    void draw_slice(int value, std::uint32_t color, const std::u16string& text);
    void draw_side_wall(float start, float sweep, std::uint32_t color);
    void draw_callout(const callout_t& callout);

    bool three_d;
    float start_angle { 0 }; // degrees; where the next slice begins
    gfx::rect_i pie_rect {};
    int total { 0 };
    std::vector<callout_t> callouts; // of the pie being drawn
    std::vector<callout_t> drawn;
    geometry_t shape {};
};
