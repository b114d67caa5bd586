// Two-dimensional drawing with the semantics of the Windows imaging and drawing library the chart
// control was defined against: 32-bit ARGB colours, pens and brushes, world transforms, arcs with
// angles in degrees growing from the x axis toward the y axis, text in fonts sized in points at
// 96 dpi laid out around an anchor by a string format, 32-bit ARGB bitmaps and image encoders
// found by MIME type. Drawing calls never throw: each stores its status as the graphics object's
// last status, as the original did.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/export.h"
#include "common/wintypes.h"
#include "win32/window.h"

namespace gfx {

using argb = std::uint32_t; // 0xAARRGGBB

enum class status {
    ok = 0,
    generic_error = 1,
    invalid_parameter = 2,
    out_of_memory = 3,
    file_not_found = 10,
    win32_error = 7,
    unknown_image_format = 13,
    font_family_not_found = 14
};

struct point_f {
    float x { 0 };
    float y { 0 };
};
struct point_i {
    int x { 0 };
    int y { 0 };
};
struct rect_f {
    float x { 0 };
    float y { 0 };
    float width { 0 };
    float height { 0 };
};
struct rect_i {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };
};

enum class smoothing_mode { default_mode = 0, high_speed = 1, high_quality = 2, none = 3, anti_alias = 4 };
enum class fill_mode { alternate = 0, winding = 1 };
enum class pen_alignment { center = 0, inset = 1 };
enum class unit { world = 0, display = 1, pixel = 2, point = 3 };
enum class string_alignment { near = 0, center = 1, far = 2 };
enum class linear_gradient_mode { horizontal = 0, vertical = 1 };
enum class wrap_mode { tile = 0 };

constexpr int font_style_regular = 0;
constexpr int font_style_bold = 1;
constexpr int font_style_italic = 2;
constexpr int string_format_direction_vertical = 2;

struct pen_t {
    argb color { 0xFF000000 };
    float width { 1.0f }; // world units
    pen_alignment alignment { pen_alignment::center };
};

// A solid colour, or a linear gradient from color to end_color across rect.
struct brush_t {
    static brush_t solid(argb color) { return brush_t { color, color, {}, false }; }
    static brush_t linear(rect_f rect, argb from, argb to, linear_gradient_mode mode = linear_gradient_mode::horizontal)
    {
        return brush_t { from, to, rect, true, mode };
    }
    argb color { 0xFF000000 };
    argb end_color { 0xFF000000 };
    rect_f rect {};
    bool gradient { false };
    linear_gradient_mode mode { linear_gradient_mode::horizontal };
};

struct font_t {
    std::string family { "Arial" };
    float size { 9.0f };
    int style { font_style_regular };
    gfx::unit unit { gfx::unit::point };
    // The size in pixels at 96 dpi.
    PLATFORM_API float pixel_size() const;
};

struct string_format_t {
    int flags { 0 };
    string_alignment alignment { string_alignment::near };
    string_alignment line_alignment { string_alignment::near };
};

// The affine matrix (m11, m12, m21, m22, dx, dy): x' = m11 x + m21 y + dx, y' = m12 x + m22 y + dy.
struct matrix_t {
    float m11 { 1 }, m12 { 0 }, m21 { 0 }, m22 { 1 }, dx { 0 }, dy { 0 };
    point_f apply(point_f p) const { return { m11 * p.x + m21 * p.y + dx, m12 * p.x + m22 * p.y + dy }; }
};

// A figure made of arcs, each joined to the one before by a straight line; a fill closes it.
class PLATFORM_API path_t {
public:
    void add_arc(rect_i rect, float start_deg, float sweep_deg);

    struct arc {
        rect_f rect;
        float start, sweep;
    };
    const std::vector<arc>& arcs() const { return parts; }

private:
    std::vector<arc> parts;
};

// The largest bitmap or window surface: each side 1 to max_bitmap_side_px pixels (the most the
// drawing library addresses) and at most max_bitmap_pixels in all (256 MB of 32-bit pixels).
// Larger sizes are refused before any memory is taken.
constexpr int max_bitmap_side_px = 32767;
constexpr std::int64_t max_bitmap_pixels = std::int64_t { 1 } << 26;
constexpr bool bitmap_size_allowed(std::int64_t width_px, std::int64_t height_px)
{
    return width_px >= 1 && height_px >= 1 && width_px <= max_bitmap_side_px && height_px <= max_bitmap_side_px
        && width_px * height_px <= max_bitmap_pixels;
}

// A 32-bit ARGB bitmap in memory; one of a size bitmap_size_allowed refuses is not valid().
class PLATFORM_API bitmap_t {
public:
    bitmap_t(int width, int height);
    ~bitmap_t();
    // Decodes a PNG, JPEG or GIF file (the first image of a GIF); null when it cannot.
    static std::unique_ptr<bitmap_t> from_file(const std::string& file_name);
    bitmap_t(const bitmap_t&) = delete;
    bitmap_t& operator=(const bitmap_t&) = delete;

    int width() const;
    int height() const;
    bool valid() const;
    // The colour of a pixel, not premultiplied; 0 outside the bitmap.
    argb pixel(int x, int y) const;
    void set_pixel(int x, int y, argb color);
    // Writes the bitmap with the encoder of the given class identifier.
    status save(const std::string& file_name, const GUID& encoder) const;

    struct impl;
    impl* native() const { return state.get(); }

private:
    std::unique_ptr<impl> state;
};

// Encoders by class identifier and MIME type: "image/png", "image/gif", "image/jpeg".
struct image_codec_info {
    GUID clsid;
    std::u16string mime_type;
    std::u16string format_description;
    std::u16string filename_extension;
};
PLATFORM_API std::vector<image_codec_info> image_encoders();

class PLATFORM_API graphics_t {
public:
    // Draws on what is selected into the device context, in its logical coordinates.
    static std::unique_ptr<graphics_t> from_hdc(HDC dc);
    // Draws on a bitmap.
    static std::unique_ptr<graphics_t> from_image(bitmap_t& bitmap);
    ~graphics_t();
    graphics_t(const graphics_t&) = delete;
    graphics_t& operator=(const graphics_t&) = delete;

    status last_status() const { return last; }
    // The first failure of any drawing call so far (the surface keeps it), in words; empty while
    // everything drew. Calls after a failure draw nothing.
    std::string drawing_error() const;

    void set_world_transform(const matrix_t& matrix);
    void reset_world_transform();
    matrix_t world_transform() const { return world; }
    // Converts points from world to page coordinates.
    void transform_points_page_from_world(point_f* points, int count);
    void set_smoothing_mode(smoothing_mode mode);
    smoothing_mode smoothing() const { return smoothing_mode_; }

    void fill_rectangle(const brush_t& brush, rect_f rect);
    void fill_rectangle(const brush_t& brush, rect_i rect);
    void draw_rectangle(const pen_t& pen, rect_f rect);
    void draw_rectangle(const pen_t& pen, rect_i rect);
    void draw_line(const pen_t& pen, point_f from, point_f to);
    void draw_lines(const pen_t& pen, const point_f* points, int count);
    void fill_polygon(const brush_t& brush, const point_i* points, int count, fill_mode mode);
    void draw_polygon(const pen_t& pen, const point_i* points, int count);
    void fill_pie(const brush_t& brush, rect_i rect, float start_deg, float sweep_deg);
    void draw_pie(const pen_t& pen, rect_i rect, float start_deg, float sweep_deg);
    void fill_path(const brush_t& brush, const path_t& path);

    // Text in a layout rectangle; a rectangle of zero size makes the format's alignment place
    // the text around its corner (near: starts at it, center: centred on it, far: ends at it),
    // the text hanging below it. A null format is the default format.
    void draw_string(std::u16string_view text, const font_t& font, rect_f layout, const string_format_t* format,
        const brush_t& brush);
    rect_f measure_string(std::u16string_view text, const font_t& font, rect_f layout, const string_format_t* format);

    struct impl;

private:
    explicit graphics_t(std::unique_ptr<impl> state);
    void apply_transform();

    std::unique_ptr<impl> state;
    matrix_t world {};
    smoothing_mode smoothing_mode_ { smoothing_mode::default_mode };
    status last { status::ok };
};

// The colour channels of an ARGB value.
constexpr int alpha_of(argb c)
{
    return static_cast<int>((c >> 24) & 0xFF);
}
constexpr int red_of(argb c)
{
    return static_cast<int>((c >> 16) & 0xFF);
}
constexpr int green_of(argb c)
{
    return static_cast<int>((c >> 8) & 0xFF);
}
constexpr int blue_of(argb c)
{
    return static_cast<int>(c & 0xFF);
}
constexpr argb make_argb(int a, int r, int g, int b)
{
    return (static_cast<argb>(a) << 24) | (static_cast<argb>(r) << 16) | (static_cast<argb>(g) << 8)
        | static_cast<argb>(b);
}

} // namespace gfx
