// Lengths computed in floating point (a value times the scale, a measured text) become the
// whole pixels a drawing takes here, and nowhere else.
#pragma once

#include <algorithm>
#include <cmath>

// The longest length a drawing takes, in pixels: far beyond any drawing (at most 32767 pixels a
// side), yet small enough that a bar's end (a column's base plus a segment) stays inside int
// and inside the coordinates cairo can hold (24 bits of whole pixels): beyond those, a shape
// wraps around and lands somewhere on the drawing.
inline constexpr int pixel_limit = 1 << 20;

// A length in whole pixels, truncated toward zero, clamped to ±pixel_limit in floating point
// before the conversion: a value far beyond the range times the scale does not fit in int, and
// converting it as it is would be undefined. NaN gives 0.
inline int to_pixels(double length)
{
    if (std::isnan(length))
        return 0;
    return static_cast<int>(std::clamp(length, -double(pixel_limit), double(pixel_limit)));
}
