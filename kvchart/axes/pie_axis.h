// The "axis" of the pie graphs: only the plot area and the coordinate system.
#pragma once

#include "axes/axis_base.h"

class pie_axis_t final : public axis_base {
public:
    pie_axis_t(graph_base* graph, bool three_d)
        : axis_base(graph)
        , pie_depth(three_d ? 20 : 0)
        , three_d(three_d)
    {
    }
    void draw() override { install_coordinates(); }
    void layout() override;
    double value_scale() const override { return 0.0; }
    void draw_bar(int, int, int, int, const x_label_t&) override { }

    int pie_bottom { 60 }; // pixels below the pies
    int pie_depth; // height of the side wall of a 3D pie, pixels
    bool three_d;
};
