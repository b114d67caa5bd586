// 3D bars: the flat bar layout with wider bars drawn as boxes of the axis depth.
#pragma once

#include "graphs/bar_graph_base.h"

class bar_3d_graph_t final : public bar_graph_base {
public:
    explicit bar_3d_graph_t(chart_data_t* data);
    void draw_bars() override;
};
