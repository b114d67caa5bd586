// The label of one x key: the colour of its bars, slices and legend swatch, and its legend text.
#pragma once

#include <cstdint>
#include <string>

struct x_label_t {
    std::uint32_t color { 0xFF000000 }; // 0xAARRGGBB
    std::u16string text;
};
