// The value-and-category axis of the bar graphs: layout of the plot area around the value
// numbers, the captions and the category labels, and the ticks and numbers of the value axis.
#pragma once

#include <cstdint>
#include <functional>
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
    void draw_number(std::int64_t value, float x, float y);
    static std::u16string decimal(std::int64_t value);

    // One value tick: its number (value_min + i × value_step, in 64 bits, so the last tick of
    // a range near the ends of int has its true value), its row above the origin, whether it
    // carries a number, and the spacing of the ticks in rows (0 when they are closer than one).
    struct value_tick {
        std::int64_t value { 0 };
        int y { 0 };
        bool numbered { true };
        int spacing { 0 };
    };
    // The ticks 1 to tick_count along a value axis of `rows` rows. Ticks a row or more apart
    // stand at i × spacing, each with its number. Closer ticks would draw over one another:
    // then each row gets the last tick that falls on it (tick i on row i × rows / tick_count)
    // and only every value_label_height-th row, counted down from the last tick, a number.
    // A paint so costs at most one tick per row, whatever the range.
    void for_each_value_tick(int rows, const std::function<void(const value_tick&)>& draw) const;
};
