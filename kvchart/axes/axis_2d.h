// The flat value and category axes of the flat bar graphs.
#pragma once

#include "axes/true_axis.h"

class axis_2d_t final : public true_axis {
public:
    using true_axis::true_axis;
    void draw() override;
    double value_scale() const override;
    void draw_bar(int x, int y, int width, int height, const x_label_t& label) override;
    void draw_category_labels(const gfx::pen_t& pen) override;
    void draw_value_ticks(const gfx::pen_t& pen) override;

    // Where the value ticks and numbers go when the value axis is centred (modes 3 and 4):
    // tick i (0 … tick_count) at y = first + i × spacing, so value_min sits at the bottom and
    // value_max at the top of the centred axis.
    struct centred_ticks {
        int first;
        unsigned spacing;
    };
    centred_ticks centred_value_ticks() const;
    // Centre of the category slot of series k (1 … n) for the current quadrant mode.
    int category_position(unsigned k, unsigned n) const;

private:
    void draw_grid_line(float x1, float y1, float x2, float y2);
    void draw_zero_label(float x, float y);
};
