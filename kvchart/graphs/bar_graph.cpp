#include "graphs/bar_graph.h"

#include <algorithm>
#include <cstdlib>

#include "axes/axis_2d.h"
#include "data/chart_data.h"
#include "kvchart/kvchart.h"

bar_graph_t::bar_graph_t(chart_data_t* data)
    : bar_graph_base(data, CHS_LEGEND_LABEL)
{
    axis = std::make_shared<axis_2d_t>(this);
}

void bar_graph_t::draw_bars()
{
    auto& a = static_cast<axis_2d_t&>(*axis);
    unsigned n = static_cast<unsigned>(data->series_list.size()), m = data->max_point_count;
    if (n == 0 || m == 0)
        return;
    int w = a.plot_width, h = a.plot_height;
    double scale = a.value_scale();
    int slot = static_cast<int>(static_cast<unsigned>(std::max(w, 0)) / n);
    int bw = static_cast<int>(slot * 0.6 / m), gw = int(m) * bw;
    bool centred_value = a.centred_value_axis();
    unsigned k = 1;
    for (auto const& series : data->series_list) {
        // Groups stay under their series names, wherever the quadrant mode put those.
        int centre = a.category_position(k++, n);
        for (unsigned j = 0; j < m; ++j) {
            int v = chart_data_t::point_of(*series, int(j));
            int x = centre - gw / 2 + int(j) * bw;
            auto const& label = data->get_x_label(int(j));
            if (!centred_value) {
                if (v >= 0)
                    a.draw_bar(x, 0, bw, rising_height(v, scale, h), label);
                continue;
            }
            // The origin stands for 0: positive values rise from it, negative ones hang below
            // it, each within its half of the plot (none when the chart is too small for one).
            int half = std::max(h, 0) / 2;
            int height = std::clamp(bar_height(v, scale), -half, half);
            a.draw_bar(x, std::min(height, 0), bw, std::abs(height), label);
        }
    }
}
