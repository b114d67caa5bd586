/*
 * Holds the helpers the bar graphs share: they turn values into pixel heights above a baseline and
 * series numbers into group centres.
 */
#include "graphs/bar_graph_base.h"

#include <algorithm>

#include "axes/axis_base.h"
#include "data/chart_data.h"
#include "graphs/pixels.h"

int bar_graph_base::axis_baseline() const
{
    return axis->baseline_value();
}

int bar_graph_base::bar_height(int value, double scale, int baseline)
{
    double difference = double(value) - baseline;
    int h = to_pixels(difference * scale);
    if (difference > 0 && h < 1)
        h = to_pixels(scale);
    else if (difference < 0 && h > -1)
        h = -to_pixels(scale);
    return h;
}

int bar_graph_base::rising_height(int value, double scale, int limit) const
{
    return std::clamp(bar_height(value, scale), 0, std::max(limit, 0));
}

int bar_graph_base::group_centre(unsigned k, unsigned n, int w)
{
    int slot = static_cast<int>(static_cast<unsigned>(std::max(w, 0)) / n);
    // The centre of slot k. For example, w = 600 and n = 3 give slot 200 and centres 100, 300 and
    // 500.
    return slot * int(k) - slot / 2;
}
