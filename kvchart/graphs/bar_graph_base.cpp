#include "graphs/bar_graph_base.h"

#include "data/chart_data.h"

#include <algorithm>

int bar_graph_base::bar_height(int value, double scale) const
{
    double difference = double(value) - data->value_min;
    int h = static_cast<int>(difference * scale);
    if (difference > 0 && h < 1)
        h = static_cast<int>(scale);
    return h;
}

int bar_graph_base::group_centre(unsigned k, unsigned n, int w)
{
    int slot = static_cast<int>(static_cast<unsigned>(std::max(w, 0)) / n);
    return slot * int(k) - slot / 2;
}
