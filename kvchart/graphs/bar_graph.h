// Flat bars: one group per series, one bar per x key, beside each other.
#pragma once

#include "graphs/bar_graph_base.h"

class bar_graph_t final : public bar_graph_base {
public:
    explicit bar_graph_t(chart_data_t* data);
    void draw_bars() override;
};
