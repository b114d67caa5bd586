// The value-and-category axis of the bar graphs: layout of the plot area around the value
// numbers, the captions and the category labels, and the ticks and numbers of the value axis.
#pragma once

#include <string>

#include "axes/axis_base.h"

class true_axis : public axis_base {
public:
    using axis_base::axis_base;
    void layout() override;
    virtual void draw_category_labels(const gfx::pen_t& pen) = 0;
    virtual void draw_value_ticks(const gfx::pen_t& pen) = 0;

protected:
    // The captions at the largest size that fits (both at the same size), then the ticks and
    // labels when the chart has a series.
    void draw_captions_and_ticks();
    // A value number, right-aligned at the anchor.
    void draw_number(int value, float x, float y);
    static std::u16string decimal(int value);
};
