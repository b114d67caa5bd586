// The drawing layer's semantics that charts rely on: pixel-exact lines and rectangles, the
// flipped world transform, arc angles, text placement around an anchor, and the encoders.
#include "platform/gfx.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "testing/images.h"

namespace {

// Fully opaque colours. The checks compare pixels to these exactly, so any blending of an edge
// into its neighbours shows up as a mismatch.
constexpr gfx::argb black = 0xFF000000, white = 0xFFFFFFFF, red = 0xFFFF0000;

// A bitmap with a graphics object that draws into it. Every test draws through `graphics` and
// reads pixels back from `bitmap`.
struct canvas {
    canvas(int w, int h)
        : bitmap(w, h)
        , graphics(gfx::graphics_t::from_image(bitmap))
    {
        // The whole canvas starts white, so every pixel that is not white counts as ink for
        // ink_in.
        graphics->fill_rectangle(gfx::brush_t::solid(white), gfx::rect_i { 0, 0, w, h });
    }
    gfx::argb at(int x, int y) const { return bitmap.pixel(x, y); }
    // Bounds are half open: right and bottom are excluded, so ink_in(101, 0, 200, 60) looks at
    // columns 101 to 199. It stops at the first pixel that is not white. An empty range, where
    // left >= right or top >= bottom, gives false.
    bool ink_in(int left, int top, int right, int bottom) const
    {
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                if (at(x, y) != white)
                    return true;
        return false;
    }
    // Declared before `graphics`, so the bitmap is built before from_image takes it and is
    // destroyed only after the graphics object that draws into it.
    gfx::bitmap_t bitmap;
    std::unique_ptr<gfx::graphics_t> graphics;
};

// A linear search for an exact MIME match. GUID_NULL comes back when no encoder matches, and save
// refuses that value.
GUID encoder_clsid(std::u16string_view mime)
{
    for (auto const& encoder : gfx::image_encoders())
        if (encoder.mime_type == mime)
            return encoder.clsid;
    return GUID_NULL;
}

// The size is in points, so the height checks in the text test scale with the point size.
gfx::font_t arial(float size)
{
    return gfx::font_t { "Arial", size, gfx::font_style_regular, gfx::unit::point };
}

} // namespace

TEST(gfx, one_pixel_lines_and_rectangles_cover_whole_pixels)
{
    canvas c(20, 20);
    // A 1-pixel pen at the whole coordinate y = 10 must cover row 10 alone. Rows 9 and 11 stay
    // white, so the line does not spread over half pixels.
    c.graphics->draw_line(gfx::pen_t { black, 1 }, { 2, 10 }, { 17, 10 });
    EXPECT_EQ(c.at(5, 10), black);
    EXPECT_EQ(c.at(5, 9), white);
    EXPECT_EQ(c.at(5, 11), white);
    // {2, 2, 4, 3} covers columns 2 to 5 and rows 2 to 4. The white pixel at (5, 5) shows that the
    // height of 3 ends at row 4.
    c.graphics->fill_rectangle(gfx::brush_t::solid(red), gfx::rect_i { 2, 2, 4, 3 });
    EXPECT_EQ(c.at(2, 2), red);
    EXPECT_EQ(c.at(5, 4), red);
    EXPECT_EQ(c.at(6, 4), white); // width 4 covers columns 2 to 5
    EXPECT_EQ(c.at(5, 5), white);
    // An outline of a w × h rectangle covers w + 1 columns, as on the original system.
    c.graphics->draw_rectangle(gfx::pen_t { black, 1 }, gfx::rect_i { 10, 2, 4, 4 });
    // The outline of {10, 2, 4, 4} runs from (10, 2) to (14, 6). (14, 6) is its far corner, and
    // the inside at (12, 4) stays unfilled.
    EXPECT_EQ(c.at(10, 2), black);
    EXPECT_EQ(c.at(14, 6), black);
    EXPECT_EQ(c.at(12, 4), white);
    // last_status reports the most recent call. Every call in this test has succeeded, so it reads
    // ok.
    EXPECT_EQ(c.graphics->last_status(), gfx::status::ok);
}

TEST(gfx, flipped_world_transform_puts_y_upward_from_the_origin)
{
    canvas c(40, 40);
    // This matrix maps x to x + 10 and y to 30 - y. World y grows upward from page (10, 30).
    c.graphics->set_world_transform(gfx::matrix_t { 1, 0, 0, -1, 10, 30 });
    c.graphics->fill_rectangle(gfx::brush_t::solid(red), gfx::rect_i { 0, 0, 5, 8 }); // rises from the origin
    // World rows 0 to 8 land on page rows 22 to 30. The filled pixels are rows 22 to 29 and
    // columns 10 to 14. Row 30 and row 21 lie just outside.
    EXPECT_EQ(c.at(10, 29), red);
    EXPECT_EQ(c.at(14, 22), red);
    EXPECT_EQ(c.at(10, 30), white);
    EXPECT_EQ(c.at(10, 21), white);
    gfx::point_f p { 5, 8 };
    // Worked through the matrix: (5, 8) becomes (5 + 10, 30 - 8) = (15, 22).
    c.graphics->transform_points_page_from_world(&p, 1);
    EXPECT_EQ(p.x, 15);
    EXPECT_EQ(p.y, 22);
    // The all-zero matrix is refused, and the refusal shows in last_status as invalid_parameter.
    c.graphics->set_world_transform(gfx::matrix_t { 0, 0, 0, 0, 0, 0 });
    EXPECT_EQ(c.graphics->last_status(), gfx::status::invalid_parameter);
}

TEST(gfx, pie_angles_grow_from_x_toward_y)
{
    canvas c(100, 100);
    // Screen coordinates: 0 to 90 degrees is the lower right quarter.
    c.graphics->fill_pie(gfx::brush_t::solid(red), gfx::rect_i { 10, 10, 80, 80 }, 0, 90);
    // Centre (50, 50). Screen y grows downward, so positive angles turn clockwise on screen. (70,
    // 70) lies inside the quarter, and (30, 70) and (70, 30) lie outside it.
    EXPECT_EQ(c.at(70, 70), red);
    EXPECT_EQ(c.at(30, 70), white);
    EXPECT_EQ(c.at(70, 30), white);
    // A flat ellipse: the angle is the true direction, not the parametric one.
    canvas e(200, 100);
    // Centre (100, 50), radii 100 and 20. The 45 degree edge is the line where dy equals dx. At
    // (115, 63) dy = 13 < dx = 15, so the point is inside. At (113, 65) dy = 15 > dx = 13, so it
    // is outside. A parametric 45 degrees would point at about 11 degrees, which would leave (115,
    // 63) white.
    e.graphics->fill_pie(gfx::brush_t::solid(red), gfx::rect_i { 0, 30, 200, 40 }, 0, 45);
    EXPECT_EQ(e.at(100 + 15, 50 + 13), red); // just inside the 45 degree edge
    EXPECT_EQ(e.at(100 + 13, 50 + 15), white); // just outside it
    // Sweeping past 360 degrees keeps going.
    canvas w(100, 100);
    // A start of 400 acts as 40, and the sweep of 100 runs to 140. (60, 80) has dx = 10 and dy =
    // 30, which is about 72 degrees, so it is filled. (80, 60) is at about 18 degrees, so it stays
    // white.
    w.graphics->fill_pie(gfx::brush_t::solid(red), gfx::rect_i { 10, 10, 80, 80 }, 400, 100);
    EXPECT_EQ(w.at(60, 80), red); // 90 degrees lies in 40..140
    EXPECT_EQ(w.at(80, 60), white);
}

TEST(gfx, polygons_fill_alternately_and_gradients_run_across_their_rectangle)
{
    canvas c(60, 20);
    gfx::point_i square[] = { { 2, 2 }, { 12, 2 }, { 12, 12 }, { 2, 12 } };
    // A convex square has no overlaps, so the alternate rule must still fill its whole inside.
    c.graphics->fill_polygon(gfx::brush_t::solid(red), square, 4, gfx::fill_mode::alternate);
    EXPECT_EQ(c.at(7, 7), red);
    // The brush rectangle matches the filled one, so the gradient runs from black at x = 20 to
    // white at x = 60. Halfway, at x = 40, is (40 - 20) / 40 = 0.5, which gives a red of about
    // 128.
    c.graphics->fill_rectangle(
        gfx::brush_t::linear(gfx::rect_f { 20, 0, 40, 20 }, 0xFF000000, 0xFFFFFFFF), gfx::rect_f { 20, 0, 40, 20 });
    auto left = c.at(21, 10), right = c.at(58, 10);
    EXPECT_LT(gfx::red_of(left), 20);
    EXPECT_GT(gfx::red_of(right), 235);
    EXPECT_NEAR(gfx::red_of(c.at(40, 10)), 128, 12);
}

TEST(gfx, text_sits_around_its_anchor_by_alignment)
{
    canvas c(200, 60);
    // Each format differs only in alignment. The loop uses index i to pick the expected x for the
    // matching format.
    gfx::string_format_t formats[] = { { 0, gfx::string_alignment::near }, { 0, gfx::string_alignment::center },
        { 0, gfx::string_alignment::far } };
    float widths[3];
    for (int i = 0; i < 3; ++i) {
        // A zero-size layout rectangle makes (100, 20) a point anchor. The box comes back placed
        // around that anchor instead of inside a rectangle.
        auto box = c.graphics->measure_string(u"Hits", arial(9), gfx::rect_f { 100, 20, 0, 0 }, &formats[i]);
        widths[i] = box.width;
        EXPECT_EQ(box.y, 20); // hangs below the anchor
        // Near starts at the anchor, centre straddles it, and far ends at it. For a width of 20
        // the expected x values are 100, 90 and 80.
        float expected_x[] = { 100, 100 - box.width / 2, 100 - box.width };
        EXPECT_FLOAT_EQ(box.x, expected_x[i]) << i;
    }
    // Alignment only moves the box; the measured width stays the same.
    EXPECT_EQ(widths[0], widths[2]);
    // An empty rectangle and a null format give the plain size, which the later checks use as a
    // base.
    auto small = c.graphics->measure_string(u"Hits", arial(9), {}, nullptr);
    auto large = c.graphics->measure_string(u"Hits", arial(18), {}, nullptr);
    EXPECT_NEAR(large.height / small.height, 2.0, 0.05); // sizes are in points
    // 9 points at 96 dpi is 12 pixels. With a line spacing factor of 1.15 that makes 13.8, give or
    // take 0.6.
    EXPECT_NEAR(small.height, 9 * 96 / 72.0 * 1.15, 0.6); // a line of 9-point text at 96 dpi

    // The vertical direction turns the box: width and height swap exactly, and centring now
    // applies along y, so y = 30 - width / 2.
    gfx::string_format_t vertical { gfx::string_format_direction_vertical, gfx::string_alignment::center };
    auto turned = c.graphics->measure_string(u"Hits", arial(9), gfx::rect_f { 10, 30, 0, 0 }, &vertical);
    EXPECT_FLOAT_EQ(turned.width, small.height);
    EXPECT_FLOAT_EQ(turned.height, small.width);
    EXPECT_FLOAT_EQ(turned.y, 30 - small.width / 2);

    // The negative size sets invalid_parameter.
    c.graphics->draw_string(u"Hits", arial(-4), gfx::rect_f { 10, 40, 0, 0 }, nullptr, gfx::brush_t::solid(black));
    EXPECT_EQ(c.graphics->last_status(), gfx::status::invalid_parameter); // a size below zero is no font
    c.graphics->draw_string(u"Hits", arial(9), gfx::rect_f { 100, 20, 0, 0 }, &formats[2], gfx::brush_t::solid(black));
    // Far alignment puts the ink left of the anchor. The ink lies within columns 100 - width to 99
    // and rows 20 to 20 + height.
    EXPECT_TRUE(c.ink_in(100 - int(widths[2]), 20, 100, 20 + int(small.height)));
    // Nothing is drawn from column 101 on, nor in rows 0 to 18.
    EXPECT_FALSE(c.ink_in(101, 0, 200, 60));
    EXPECT_FALSE(c.ink_in(0, 0, 200, 19));
}

// A graphics object keeps the layouts of strings it drew; a string drawn or measured again, after
// other alignments, directions and many other strings, must come out as on a new object.
TEST(gfx, text_reused_by_a_graphics_object_looks_as_on_a_new_one)
{
    // A default format is near alignment with no direction flags.
    gfx::string_format_t const near {}, center { 0, gfx::string_alignment::center },
        far { 0, gfx::string_alignment::far }, vertical { gfx::string_format_direction_vertical };
    struct text_case {
        std::u16string text;
        gfx::rect_f anchor;
        const gfx::string_format_t* format;
    };
    // Drawn last, below y = 100, on both objects.
    text_case const final_strings[] = { { u"Hits", { 20, 110, 0, 0 }, &near },
        { u"per\nday", { 150, 110, 0, 0 }, &near }, { u"label 3", { 280, 110, 0, 0 }, &far },
        { u"Hits", { 300, 150, 0, 0 }, &center }, { u"Tuesday", { 20, 170, 0, 0 }, &near } };
    auto const ink = gfx::brush_t::solid(black);

    // `used` is the graphics object that has drawn and measured many strings before the final set.
    // `fresh` only ever draws the final set.
    canvas used(320, 200);
    // Above y = 100: more strings than are kept, then the same strings in other formats.
    for (int i = 0; i < 40; ++i)
        used.graphics->measure_string(u"label " + std::u16string(1, char16_t(u'A' + i)), arial(9), {}, &center);
    used.graphics->draw_string(u"per\nday", arial(9), { 40, 10, 0, 0 }, &center, ink);
    used.graphics->draw_string(u"Hits", arial(9), { 120, 10, 0, 0 }, &far, ink);
    // The same texts as in the final set, but in other formats: "label 3" is vertical here and
    // far-aligned at the end.
    used.graphics->draw_string(u"label 3", arial(9), { 200, 10, 0, 0 }, &vertical, ink);
    used.graphics->draw_string(u"Tuesday", arial(9), { 300, 60, 0, 0 }, &far, ink);
    canvas fresh(320, 200);
    // For each string, both objects first measure it, compared on x, width and height, and then
    // draw it. So a stale layout would show in either the numbers or the pixels.
    for (auto const& c : final_strings) {
        auto box = used.graphics->measure_string(c.text, arial(9), c.anchor, c.format);
        auto expected = fresh.graphics->measure_string(c.text, arial(9), c.anchor, c.format);
        EXPECT_EQ(box.x, expected.x);
        EXPECT_EQ(box.width, expected.width);
        EXPECT_EQ(box.height, expected.height);
        used.graphics->draw_string(c.text, arial(9), c.anchor, c.format, ink);
        fresh.graphics->draw_string(c.text, arial(9), c.anchor, c.format, ink);
    }
    // Only rows 100 to 199 hold the same drawing on both canvases, because the earlier strings
    // went above y = 100 on `used` alone. ASSERT stops at the first pixel that differs and prints
    // it.
    for (int y = 100; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(used.at(x, y), fresh.at(x, y)) << x << "," << y;
}

TEST(gfx, encoders_are_found_by_mime_type_and_round_trip)
{
    auto encoders = gfx::image_encoders();
    // The process id in the folder name keeps concurrent runs apart.
    auto folder = std::filesystem::temp_directory_path() / ("gfx_test_images-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    canvas c(64, 48);
    c.graphics->fill_rectangle(gfx::brush_t::solid(red), gfx::rect_i { 8, 8, 30, 20 });
    for (auto mime : { u"image/png", u"image/gif", u"image/jpeg" }) {
        auto found = std::find_if(encoders.begin(), encoders.end(), [&](auto const& e) { return e.mime_type == mime; });
        ASSERT_NE(found, encoders.end());
        // Each format writes the same path in turn, so each load reads the file that was just
        // saved.
        auto file = folder / "round_trip";
        ASSERT_EQ(c.bitmap.save(file.string(), found->clsid), gfx::status::ok);
        auto image = load_image(file);
        // The decoded image must keep the bitmap's 64 × 48 size.
        ASSERT_EQ(image.width, 64);
        ASSERT_EQ(image.height, 48);
        // (20, 15) lies inside the red rectangle at {8, 8, 30, 20}, and (50, 40) lies outside it.
        // A tolerance of 8 per channel allows for JPEG's lossy encoding.
        EXPECT_TRUE(near_color(image.at(20, 15), red, 8));
        EXPECT_TRUE(near_color(image.at(50, 40), white, 8));
        EXPECT_FALSE(image.has_transparent_pixel());
        // Saving into a folder that does not exist must fail; the missing subfolder is not
        // created.
        EXPECT_NE(c.bitmap.save((folder / "missing" / "x").string(), found->clsid), gfx::status::ok);
    }
    // GUID_NULL names no encoder, so save must report a failure.
    EXPECT_NE(c.bitmap.save((folder / "x").string(), GUID_NULL), gfx::status::ok);
    std::filesystem::remove_all(folder);
}

// PNG is lossless whatever its compression settings: a chart picture (antialiased text, shapes,
// a gradient) reads back pixel for pixel, and a picture with translucent pixels keeps them.
TEST(gfx, png_keeps_every_pixel)
{
    auto folder = std::filesystem::temp_directory_path() / ("gfx_test_png-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    canvas chart(320, 200);
    chart.graphics->fill_rectangle(
        gfx::brush_t::linear(gfx::rect_f { 0, 0, 320, 100 }, red, black), gfx::rect_i { 0, 0, 320, 100 });
    chart.graphics->draw_string(
        u"Hits per hour 0123456789", arial(11), gfx::rect_f { 10, 150, 0, 0 }, nullptr, gfx::brush_t::solid(black));
    // Only row 3 is set. Its alpha rises from 15 at x = 0 to 255 at x = 15, so it mixes
    // translucent pixels with a fully opaque one.
    gfx::bitmap_t translucent(16, 8);
    for (int x = 0; x < 16; ++x)
        translucent.set_pixel(x, 3, gfx::make_argb(x * 16 + 15, 200, 100, x * 8));
    // Each tuple holds a reference to its bitmap, so the loop reads chart.bitmap and `translucent`
    // themselves.
    for (auto const& [name, bitmap, opaque] :
        { std::tuple<const char*, const gfx::bitmap_t&, bool> { "chart", chart.bitmap, true },
            { "translucent", translucent, false } }) {
        auto file = folder / (std::string(name) + ".png");
        ASSERT_EQ(bitmap.save(file.string(), encoder_clsid(u"image/png")), gfx::status::ok) << name;
        // The file is read back through gfx's own decoder for the exact comparison. load_image, an
        // independent reader, checks transparency below.
        auto read = gfx::bitmap_t::from_file(file.string());
        ASSERT_TRUE(read) << name;
        ASSERT_EQ(read->width(), bitmap.width()) << name;
        ASSERT_EQ(read->height(), bitmap.height()) << name;
        // pixel() returns the full ARGB value, so alpha must survive as well as colour.
        for (int y = 0; y < bitmap.height(); ++y)
            for (int x = 0; x < bitmap.width(); ++x)
                ASSERT_EQ(read->pixel(x, y), bitmap.pixel(x, y)) << name << " at " << x << "," << y;
        // The chart is all opaque, so it must show no transparent pixel, while the translucent
        // picture must show one.
        EXPECT_EQ(load_image(file).has_transparent_pixel(), !opaque) << name;
    }
    std::filesystem::remove_all(folder);
}

TEST(gfx, a_smooth_gif_keeps_its_colours_close)
{
    // More colours than a GIF palette holds: a quantised image may move each pixel a little.
    canvas c(256, 64);
    // Column x gets red x, green 255 - x and blue (x * 7) % 256; at x = 40 that is (40, 215, 24).
    // The red channel alone differs in every column, so the picture holds 256 distinct colours.
    for (int x = 0; x < 256; ++x)
        c.graphics->fill_rectangle(
            gfx::brush_t::solid(gfx::make_argb(255, x, 255 - x, (x * 7) % 256)), gfx::rect_i { x, 0, 1, 64 });
    auto file = std::filesystem::temp_directory_path() / ("gfx_test_smooth-" + std::to_string(::getpid()) + ".gif");
    auto encoders = gfx::image_encoders();
    auto gif
        = std::find_if(encoders.begin(), encoders.end(), [](auto const& e) { return e.mime_type == u"image/gif"; });
    ASSERT_EQ(c.bitmap.save(file.string(), gif->clsid), gfx::status::ok);
    // compare_images reports whether the sizes match and the largest difference in any one
    // channel.
    auto difference = compare_images(load_image(file), from_bitmap(c.bitmap));
    // The file is removed before the checks, so a failing expectation does not leave it behind.
    std::filesystem::remove(file);
    EXPECT_TRUE(difference.same_size);
    // The 24-per-channel bound limits how far quantisation may move any pixel.
    EXPECT_LE(difference.max_channel, 24);
}
