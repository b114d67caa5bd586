/*
 * Draws 3D bars. Each series gets an equal slot of the plot width, centred by group_centre. Its
 * bars, one per x key, share 80% of that slot side by side, and the axis draws each bar as a box.
 */
#include "graphs/bar_3d_graph.h"

#include <algorithm>

#include "axes/axis_3d.h"
#include "data/chart_data.h"
#include "kvchart/kvchart.h"

bar_3d_graph_t::bar_3d_graph_t(chart_data_t* data)
    : bar_graph_base(data, CHS_LEGEND_LABEL)
{
    axis = std::make_shared<axis_3d_t>(this);
}

void bar_3d_graph_t::draw_bars()
{
    unsigned n = static_cast<unsigned>(data->series_list.size()), m = data->max_point_count;
    if (n == 0 || m == 0)
        return;
    int w = axis->plot_width, h = axis->plot_height;
    double scale = axis->value_scale();
    int slot = static_cast<int>(static_cast<unsigned>(std::max(w, 0)) / n);
    // For example, w = 600, n = 3 and m = 4 give slot 200, bw = 40 and a group 160 wide. Negative
    // values below draw no bar.
    int bw = static_cast<int>(slot * 0.8 / m), gw = int(m) * bw;
    unsigned k = 1;
    for (auto const& series : data->series_list) {
        int centre = group_centre(k++, n, w);
        for (unsigned j = 0; j < m; ++j) {
            int v = chart_data_t::point_of(*series, int(j));
            if (v < 0)
                continue;
            axis->draw_bar(centre - gw / 2 + int(j) * bw, 0, bw, rising_height(v, scale, h), data->get_x_label(int(j)));
        }
    }
}
