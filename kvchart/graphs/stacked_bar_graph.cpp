#include "graphs/stacked_bar_graph.h"

#include <algorithm>
#include <limits>

#include "axes/axis_2d.h"
#include "axes/axis_3d.h"
#include "data/chart_data.h"
#include "graphs/pixels.h"
#include "kvchart/kvchart.h"

stacked_bar_graph_t::stacked_bar_graph_t(chart_data_t* data, bool three_d)
    : bar_graph_base(data, CHS_LEGEND_LABEL)
    , three_d(three_d)
{
    if (three_d)
        axis = std::make_shared<axis_3d_t>(this);
    else
        axis = std::make_shared<axis_2d_t>(this);
}

void stacked_bar_graph_t::draw_bars()
{
    unsigned n = static_cast<unsigned>(data->series_list.size()), m = data->max_point_count;
    if (n == 0)
        return;
    int w = axis->plot_width;
    double scale = axis->value_scale();
    int slot = static_cast<int>(static_cast<unsigned>(std::max(w, 0)) / n);
    int bw = static_cast<int>(slot * 0.6);
    unsigned k = 1;
    for (auto const& series : data->series_list) {
        // The flat axis may have moved its series names to a centred category axis; a column
        // at the uncentred place would stand right of the plot area.
        int centre = three_d ? group_centre(k, n, w) : static_cast<axis_2d_t&>(*axis).category_position(k, n);
        ++k;
        int base = 0;
        bool first = true;
        for (unsigned j = 0; j < m; ++j) {
            int v = chart_data_t::point_of(*series, int(j));
            if (v <= 0)
                continue;
            // The first segment rises from the category axis, which stands for the baseline
            // value; the ones above it stand for their own value alone, or a range that does
            // not start at 0 would be counted once per segment. The column is not cut at the
            // plot height, only kept within pixel_limit like every length.
            int h = first ? rising_height(v, scale, std::numeric_limits<int>::max())
                          : std::max(bar_height(v, scale, 0), 0);
            first = false;
            axis->draw_bar(centre - bw / 2, base, bw, h, data->get_x_label(int(j)));
            base = std::min(base + h, pixel_limit);
        }
    }
}
