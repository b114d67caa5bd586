// Stacked bars: one column per series, the positive values of its x keys stacked bottom to top.
#pragma once

#include "graphs/bar_graph_base.h"

class stacked_bar_graph_t final : public bar_graph_base {
public:
    stacked_bar_graph_t(chart_data_t* data, bool three_d);
    void draw_bars() override;

private:
    bool three_d;
};
