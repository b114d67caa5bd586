// Pictures for drawing tests: decode a file or copy a window's surface into an image, read
// pixels, and compare two images tolerantly, leaving evidence files when they differ.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gfx.h"
#include "win32/window.h"

struct test_image {
    int width { 0 };
    int height { 0 };
    std::vector<std::uint32_t> pixels; // 0xAARRGGBB, not premultiplied, row by row

    std::uint32_t at(int x, int y) const { return pixels.at(static_cast<std::size_t>(y) * width + x); }
    bool has_transparent_pixel() const;
};

// Decodes a PNG, JPEG or GIF file; an empty image when it cannot.
test_image load_image(const std::filesystem::path& file);
test_image from_bitmap(const gfx::bitmap_t& bitmap);
// What the window's surface shows now.
test_image window_image(HWND window);
bool write_png(const test_image& image, const std::filesystem::path& file);

// The colour channels of a pixel differ from the expected colour by at most tolerance each.
bool near_color(std::uint32_t actual, std::uint32_t expected, int tolerance = 0);

struct image_difference {
    int differing_pixels { 0 }; // pixels with any channel apart
    int max_channel { 0 }; // largest channel difference
    bool same_size { true };
    test_image actual, expected;
    struct limits {
        int max_channel { 0 };
        int max_pixels { 0 };
    };
    bool within(limits allowed) const;
    // Writes <name>.out.png and <name>.diff.png into the working folder; returns a note naming them.
    std::string write_evidence(const std::string& name) const;
};
image_difference compare_images(const test_image& actual, const test_image& expected);
