// The flat value and category axes of the flat bar graphs.
//
// When some value is negative (modes 3 and 4) the value axis is centred: the origin stands for
// 0, and one scale serves both halves, chosen so that the range end farthest from 0 reaches
// half the plot height less half the top reserve. For a range symmetric about 0 that is the
// same scale as the uncentred axis; for any other range every tick, number and bar stays
// inside the plot area and is drawn at its true value.
#pragma once

#include <cstdint>

#include "axes/true_axis.h"

class axis_2d_t final : public true_axis {
public:
    using true_axis::true_axis;
    void draw() override;
    double value_scale() const override;
    void draw_bar(int x, int y, int width, int height, const x_label_t& label) override;
    void draw_category_labels(const gfx::pen_t& pen) override;
    void draw_value_ticks(const gfx::pen_t& pen) override;

    int baseline_value() const override;

    // Whether the value axis is centred on the origin (modes 3 and 4, some value negative).
    bool centred_value_axis() const;
    // Height above the origin of a value on the centred value axis, in pixels (negative below).
    int centred_position(std::int64_t value) const;
    // Centre of the category slot of series k (1 … n) for the current quadrant mode.
    int category_position(unsigned k, unsigned n) const;

protected:
    bool follows_quadrant() const override { return true; }

private:
    void draw_centred_value_ticks(const gfx::pen_t& pen);
    void draw_grid_line(float x1, float y1, float x2, float y2);
    void draw_zero_label(float x, float y);
};
