/*
 * Turns decoded bitmaps and window surfaces into flat 0xAARRGGBB pixel lists, writes them out as
 * PNG, and compares two images channel by channel. Window pixels are divided back by alpha, so
 * both sources end up in the same form as the header describes. compare_images keeps both images
 * and notes the size check, within judges the counts against limits, and write_evidence saves the
 * actual image and a white/red difference map.
 */
#include "testing/images.h"

#include <algorithm>
#include <cstdlib>

bool test_image::has_transparent_pixel() const
{
    // A pixel counts as transparent when its top byte is below 0xFF, so partly transparent pixels
    // count too.
    return std::any_of(pixels.begin(), pixels.end(), [](std::uint32_t p) { return (p >> 24) != 0xFF; });
}

test_image from_bitmap(const gfx::bitmap_t& bitmap)
{
    test_image image { bitmap.width(), bitmap.height(), {} };
    // The size is multiplied in size_t so that a large width times height cannot overflow int;
    // pixels are pushed row by row to match at(x, y).
    image.pixels.reserve(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixels.push_back(bitmap.pixel(x, y));
    return image;
}

test_image load_image(const std::filesystem::path& file)
{
    auto bitmap = gfx::bitmap_t::from_file(file.string());
    // A missing or undecodable file gives a 0x0 image, which then fails as a size mismatch against
    // any non-empty expected image.
    return bitmap && bitmap->valid() ? from_bitmap(*bitmap) : test_image {};
}

test_image window_image(HWND window)
{
    window_surface_view view {};
    if (!GetWindowSurface(window, &view))
        return {};
    test_image image { view.width, view.height, {} };
    for (int y = 0; y < view.height; ++y) {
        // Rows lie stride bytes apart, which can be more than width times 4, so each row starts
        // from its own offset.
        auto row = reinterpret_cast<const std::uint32_t*>(view.pixels + static_cast<std::size_t>(y) * view.stride);
        for (int x = 0; x < view.width; ++x) {
            auto p = row[x];
            int a = gfx::alpha_of(p);
            // Undoes premultiplication with rounding: c becomes (c*255 + a/2)/a, so c=64 at a=128
            // gives (16320+64)/128 = 128. Fully transparent pixels become 0 because their colour
            // is lost.
            auto un = [a](int c) { return a ? (c * 255 + a / 2) / a : 0; };
            image.pixels.push_back(
                a ? gfx::make_argb(a, un(gfx::red_of(p)), un(gfx::green_of(p)), un(gfx::blue_of(p))) : 0);
        }
    }
    return image;
}

bool write_png(const test_image& image, const std::filesystem::path& file)
{
    gfx::bitmap_t bitmap(image.width, image.height);
    if (!bitmap.valid())
        return false;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            bitmap.set_pixel(x, y, image.at(x, y));
    static const GUID png { 0x557CF406, 0x1A04, 0x11D3, { 0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E } };
    return bitmap.save(file.string(), png) == gfx::status::ok;
}

bool near_color(std::uint32_t actual, std::uint32_t expected, int tolerance)
{
    // All four bytes are checked, alpha included, so a change in transparency alone also fails.
    for (int shift : { 0, 8, 16, 24 })
        if (std::abs(int((actual >> shift) & 0xFF) - int((expected >> shift) & 0xFF)) > tolerance)
            return false;
    return true;
}

image_difference compare_images(const test_image& actual, const test_image& expected)
{
    image_difference result;
    result.actual = actual;
    result.expected = expected;
    // On a size mismatch it returns at once with zero counts, and within then fails on same_size.
    if (actual.width != expected.width || actual.height != expected.height) {
        result.same_size = false;
        return result;
    }
    for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
        int worst = 0;
        // worst is this pixel's largest difference over its four channels, so 0xFF102030 against
        // 0xFF10202A gives 6; a pixel counts once however many of its channels differ.
        for (int shift : { 0, 8, 16, 24 })
            worst = std::max(
                worst, std::abs(int((actual.pixels[i] >> shift) & 0xFF) - int((expected.pixels[i] >> shift) & 0xFF)));
        if (worst > 0)
            ++result.differing_pixels;
        result.max_channel = std::max(result.max_channel, worst);
    }
    return result;
}

bool image_difference::within(limits allowed) const
{
    // With default limits of zero, only identical images of the same size pass.
    return same_size && max_channel <= allowed.max_channel && differing_pixels <= allowed.max_pixels;
}

std::string image_difference::write_evidence(const std::string& name) const
{
    write_png(actual, name + ".out.png");
    // A difference map needs matching sizes; equal pixels become opaque white and differing ones
    // opaque red.
    if (same_size) {
        test_image diff { actual.width, actual.height, {} };
        for (std::size_t i = 0; i < actual.pixels.size(); ++i)
            diff.pixels.push_back(actual.pixels[i] == expected.pixels[i] ? 0xFFFFFFFF : 0xFFFF0000);
        write_png(diff, name + ".diff.png");
    }
    // The files were written under relative names, so the note resolves them against the current
    // folder.
    auto folder = std::filesystem::current_path();
    return "images differ in " + std::to_string(differing_pixels) + " pixels (largest channel difference "
        + std::to_string(max_channel) + "); see " + (folder / (name + ".out.png")).string() + " and "
        + (folder / (name + ".diff.png")).string();
}
