// The axes of the 3D bar graphs: an open box of back walls whose depth is a twentieth of the
// plot height, with the value ticks carried across the walls.
#pragma once

#include "axes/true_axis.h"

class axis_3d_t final : public true_axis {
public:
    using true_axis::true_axis;
    void draw() override;
    double value_scale() const override;
    void draw_bar(int x, int y, int width, int height, const x_label_t& label) override;
    void draw_category_labels(const gfx::pen_t& pen) override;
    void draw_value_ticks(const gfx::pen_t& pen) override;

    int depth { 0 }; // pixels; set at every draw
    double depth_ratio { 0.05 };
};
