#include "axes/pie_axis.h"

// The pies' area leaves pie_bottom pixels free above the bottom margin.
void pie_axis_t::layout()
{
    origin_x = left_margin;
    origin_y = drawing_height() - pie_bottom - bottom_margin;
    plot_width = drawing_width() - right_margin - origin_x;
    plot_height = origin_y - top_margin;
}
