// Writes a chart to an image file at any size, with the encoder its file name's ending names.
#pragma once

#include <string>

class graph_base;

// Draws the graph's chart at width × height into a 32-bit bitmap and saves it as PNG, GIF or
// JPEG by the last four characters of the name (".png", ".gif", ".jpg", "jpeg", any case).
// Throws std::invalid_argument "not a valid filename" (fewer than 5 characters), "not
// supported format" or "image size W x H is outside ..."/"... is more than ..." (a size
// gfx::bitmap_size_allowed refuses: a side below 1 or above 32767 pixels, or more than 2^26 pixels), before any memory
// is taken; std::runtime_error "GetImageEncodersSize" (no encoders) or
// "Bitmap::Save failed!" (the file could not be written). The chart data is not changed.
void save_image(graph_base& graph, const std::u16string& file_name, int width, int height);
