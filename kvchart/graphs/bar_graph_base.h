// The common base of the bar graphs: one group (or column) per series along the category axis,
// one bar per x key 0 … max_point_count − 1 in the colour of that key's label.
#pragma once

#include "graphs/graph_base.h"

class bar_graph_base : public graph_base {
public:
    using graph_base::graph_base;
    void draw() override { draw_bars(); }
    virtual void draw_bars() = 0;
    // An alternative drawing the bar graphs leave empty.
    virtual void draw_alternative() { }

protected:
    // Signed height in pixels of value v above the value the category axis stands for; a
    // nonzero difference never vanishes below one pixel unless the scale itself is below one.
    int bar_height(int value, double scale) const { return bar_height(value, scale, axis_baseline()); }
    // The same above a given baseline value.
    static int bar_height(int value, double scale, int baseline);
    // The same height for a bar rising from the category axis: never below it (a value under
    // the range minimum lies on the axis) and never above limit.
    int rising_height(int value, double scale, int limit) const;
    int axis_baseline() const;
    // Centre of the group of series k (1 … n) on a plot of width w.
    static int group_centre(unsigned k, unsigned n, int w);
};
