// Drawing on cairo with the semantics the chart control relies on: pixel centres on integer
// coordinates (so a one-pixel line on y = 10 fills pixel row 10), no antialiasing unless the
// smoothing mode asks for it, arcs whose angles are true angles on the ellipse, and text laid
// out by pango in fonts sized in points at 96 dpi.
#include "platform/gfx.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <pango/pangocairo.h>

#include "gfx/bitmap_impl.h"
#include "gfx/cairo_ptr.h"
#include "gfx/text_layouts.h"
#include "window/gdi_objects.h"

namespace gfx {

// Converts the font size to pixels at 96 dpi when it is given in points, so 9 pt becomes 12
// pixels; a size in any other unit is taken as pixels already.
float font_t::pixel_size() const
{
    switch (unit) {
    case gfx::unit::point:
        return size * 96.0f / 72.0f;
    default:
        return size;
    }
}

// Owns the cairo context it holds: the context is destroyed with this state, and a null context is
// skipped.
struct graphics_t::impl {
    ~impl()
    {
        if (cr)
            cairo_destroy(cr);
    }
    cairo_t* cr { nullptr };
    double device_dx { 0 }, device_dy { 0 }; // page to device: minus the context's window origin
    text_layouts_t text;
};

namespace {

// Scales each 0–255 channel into cairo's 0–1 range; an alpha of 128, for example, becomes about
// 0.502.
void set_source(cairo_t* cr, argb color)
{
    cairo_set_source_rgba(
        cr, red_of(color) / 255.0, green_of(color) / 255.0, blue_of(color) / 255.0, alpha_of(color) / 255.0);
}

void set_brush(cairo_t* cr, const brush_t& brush)
{
    if (!brush.gradient) {
        set_source(cr, brush.color);
        return;
    }
    auto const& r = brush.rect;
    // A horizontal gradient runs from the left to the right edge of the brush's rectangle; any
    // other mode runs from its top to its bottom.
    cairo_pattern_ptr pattern(brush.mode == linear_gradient_mode::horizontal
            ? cairo_pattern_create_linear(r.x, r.y, r.x + r.width, r.y)
            : cairo_pattern_create_linear(r.x, r.y, r.x, r.y + r.height));
    // The start colour sits at offset 0 and the end colour at offset 1, the two ends of the line
    // built above.
    for (auto [offset, color] : { std::pair { 0.0, brush.color }, std::pair { 1.0, brush.end_color } })
        cairo_pattern_add_color_stop_rgba(pattern.get(), offset, red_of(color) / 255.0, green_of(color) / 255.0,
            blue_of(color) / 255.0, alpha_of(color) / 255.0);
    // Outside the brush's rectangle the gradient starts over instead of holding its end colours,
    // so a shape larger than the rectangle shows repeated bands.
    cairo_pattern_set_extend(pattern.get(), CAIRO_EXTEND_REPEAT);
    cairo_set_source(cr, pattern.get());
}

// The parametric angle (radians) of the point of an ellipse that lies at a true angle (degrees),
// continued across whole turns so that sweeps beyond 360 degrees stay monotonic.
double parametric_angle(double degrees, double rx, double ry)
{
    // The angle is split into whole turns and a remainder in [0, 360); 450 degrees gives one turn
    // and 90 degrees, so the result is 2π plus π/2.
    double turns = std::floor(degrees / 360.0);
    double radians = (degrees - turns * 360.0) * std::numbers::pi / 180.0;
    // A point at parameter t is (rx cos t, ry sin t), which lies at true angle θ when tan t = rx
    // tan θ / ry. With rx 2, ry 1 and 45 degrees, t = atan2(2, 1), about 63.4 degrees, and the
    // point (0.894, 0.894) is indeed at 45 degrees.
    double t = std::atan2(rx * std::sin(radians), ry * std::cos(radians));
    // atan2 gives (−π, π]; moving this into [0, 2π) keeps the result consistent with the turns
    // added back below.
    if (t < 0)
        t += 2 * std::numbers::pi;
    return turns * 2 * std::numbers::pi + t;
}

// Adds the arc of the ellipse inscribed in rect to the current path; false for an empty rect.
bool add_arc(cairo_t* cr, rect_f rect, double start, double sweep)
{
    double rx = rect.width / 2.0, ry = rect.height / 2.0;
    if (rx <= 0 || ry <= 0)
        return false;
    double t1 = parametric_angle(start, rx, ry);
    // A sweep of a whole turn or more is drawn as exactly one turn in the sweep's direction, so
    // 720 degrees does not trace the ellipse twice.
    double t2 = std::abs(sweep) >= 360.0 ? t1 + std::copysign(2 * std::numbers::pi, sweep)
                                         : parametric_angle(start + sweep, rx, ry);
    // The translate and scale are needed only while the arc is added: the path keeps its points in
    // device space, so restoring the matrix afterwards leaves the arc in place and does not
    // stretch later strokes.
    cairo_matrix_t saved;
    cairo_get_matrix(cr, &saved);
    cairo_translate(cr, rect.x + rx, rect.y + ry);
    cairo_scale(cr, rx, ry);
    // cairo_arc runs toward increasing angles and cairo_arc_negative toward decreasing ones, so
    // the sign of the sweep picks the direction.
    if (sweep >= 0)
        cairo_arc(cr, 0, 0, 1, t1, t2);
    else
        cairo_arc_negative(cr, 0, 0, 1, t1, t2);
    cairo_set_matrix(cr, &saved);
    return true;
}

rect_f to_f(rect_i r)
{
    return { static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.width),
        static_cast<float>(r.height) };
}

// Only the high-quality and anti-alias modes turn antialiasing on; every other mode draws aliased.
cairo_antialias_t antialias_of(smoothing_mode mode)
{
    return mode == smoothing_mode::high_quality || mode == smoothing_mode::anti_alias ? CAIRO_ANTIALIAS_DEFAULT
                                                                                      : CAIRO_ANTIALIAS_NONE;
}

struct text_metrics {
    double width { 0 }; // advance of the longest line, pixels
    double line_height { 0 }; // distance between lines, pixels
    int lines { 1 };
    double padding { 0 }; // room before and after the text, pixels
};

// Pango reports its extents in its own units, which are divided by PANGO_SCALE to give pixels.
text_metrics measure(const text_layouts_t::prepared& text, const font_t& font)
{
    text_metrics m;
    PangoRectangle logical;
    pango_layout_get_extents(text.layout, nullptr, &logical);
    m.width = logical.width / double(PANGO_SCALE);
    m.lines = std::max(1, pango_layout_get_line_count(text.layout));
    m.line_height = text.line_height;
    // With no positive line height prepared, the height of the logical box is shared evenly among
    // the lines: 45 pixels over 3 lines gives 15.
    if (m.line_height <= 0)
        m.line_height = logical.height / double(PANGO_SCALE) / m.lines;
    // Text is measured and drawn with a sixth of the em before and after it.
    m.padding = font.pixel_size() / 6.0;
    return m;
}

// With start 10, room 100 and size 40, centre gives 40 and far gives 70. With a room of 0 the text
// is centred on start or ends at it.
double place(string_alignment alignment, double start, double room, double size)
{
    switch (alignment) {
    case string_alignment::center:
        return start + (room - size) / 2;
    case string_alignment::far:
        return start + room - size;
    default:
        return start;
    }
}

// The box the text takes in the layout rectangle. A zero-size rectangle is a point the text is
// placed around.
rect_f text_box(const text_metrics& m, rect_f layout, const string_format_t& format)
{
    // In vertical text the reading direction runs down the page, so the padded advance becomes the
    // height and the stacked lines become the width.
    bool vertical = (format.flags & string_format_direction_vertical) != 0;
    double along = m.width + 2 * m.padding; // in reading direction
    double across = m.lines * m.line_height; // across the lines
    double w = vertical ? across : along, h = vertical ? along : across;
    // For a point, the alignment places the text along its reading direction relative to the
    // point, and the point gives the top (or left) edge across the lines. A 50-pixel line with
    // padding 2 centred at x = 100 starts at x = 73.
    bool point = layout.width == 0 && layout.height == 0;
    double x, y;
    if (vertical) {
        y = place(format.alignment, layout.y, point ? 0 : layout.height, h);
        x = point ? layout.x : place(format.line_alignment, layout.x, layout.width, w);
    } else {
        x = place(format.alignment, layout.x, point ? 0 : layout.width, w);
        y = point ? layout.y : place(format.line_alignment, layout.y, layout.height, h);
    }
    return { float(x), float(y), float(w), float(h) };
}

} // namespace

// An empty string means the context has no error; otherwise cairo's own description of its sticky
// error status is returned.
std::string graphics_t::drawing_error() const
{
    cairo_status_t failure = cairo_status(state->cr);
    return failure == CAIRO_STATUS_SUCCESS ? std::string() : std::string(cairo_status_to_string(failure));
}

// The clip is added while the context's matrix is still the identity, so it stays in device
// coordinates; the device offset and world transform are applied only afterwards.
std::unique_ptr<graphics_t> graphics_t::from_hdc(HDC dc)
{
    if (!dc || !dc->target())
        return nullptr;
    auto state = std::make_unique<impl>();
    state->cr = cairo_create(dc->target());
    // Page coordinates map to device coordinates by subtracting the device context's origin.
    state->device_dx = -dc->origin.x;
    state->device_dy = -dc->origin.y;
    if (dc->has_clip) {
        cairo_rectangle(
            state->cr, dc->clip.left, dc->clip.top, dc->clip.right - dc->clip.left, dc->clip.bottom - dc->clip.top);
        cairo_clip(state->cr);
    }
    auto graphics = std::unique_ptr<graphics_t>(new graphics_t(std::move(state)));
    graphics->apply_transform();
    return graphics;
}

std::unique_ptr<graphics_t> graphics_t::from_image(bitmap_t& bitmap)
{
    if (!bitmap.valid())
        return nullptr;
    auto state = std::make_unique<impl>();
    state->cr = cairo_create(bitmap.native()->surface);
    auto graphics = std::unique_ptr<graphics_t>(new graphics_t(std::move(state)));
    graphics->apply_transform();
    return graphics;
}

graphics_t::graphics_t(std::unique_ptr<impl> s)
    : state(std::move(s))
{
}

// Flushing the target after drawing lets code that reads the surface memory directly, such as the
// bitmap's pixel access and encoders, see what was drawn.
graphics_t::~graphics_t()
{
    if (state && state->cr)
        cairo_surface_flush(cairo_get_target(state->cr));
}

// The matrix is rebuilt from the identity each time, first the device offset and then the world
// transform, so a point is taken from world to page and then to device space. The smoothing mode
// is applied again as well.
void graphics_t::apply_transform()
{
    auto cr = state->cr;
    cairo_identity_matrix(cr);
    cairo_translate(cr, state->device_dx, state->device_dy);
    cairo_matrix_t m;
    cairo_matrix_init(&m, world.m11, world.m12, world.m21, world.m22, world.dx, world.dy);
    cairo_transform(cr, &m);
    cairo_set_antialias(cr, antialias_of(smoothing_mode_));
}

void graphics_t::set_world_transform(const matrix_t& matrix)
{
    // A matrix with a zero determinant cannot be inverted; it is refused and the current world
    // transform stays as it was.
    if (matrix.m11 * matrix.m22 - matrix.m12 * matrix.m21 == 0) {
        last = status::invalid_parameter;
        return;
    }
    world = matrix;
    apply_transform();
    last = status::ok;
}

void graphics_t::reset_world_transform()
{
    world = matrix_t {};
    apply_transform();
    last = status::ok;
}

// Applies the world matrix only; the device offset is not added, because these are page
// coordinates.
void graphics_t::transform_points_page_from_world(point_f* points, int count)
{
    for (int i = 0; i < count; ++i)
        points[i] = world.apply(points[i]);
    last = status::ok;
}

void graphics_t::set_smoothing_mode(smoothing_mode mode)
{
    smoothing_mode_ = mode;
    cairo_set_antialias(state->cr, antialias_of(mode));
    last = status::ok;
}

namespace {

// Strokes the path that build() adds. An odd pen width is moved half a pixel in device space so
// that it covers whole pixel rows and columns, as lines on pixel centres do.
template <class Build>
status stroke(cairo_t* cr, const pen_t& pen, double device_dx, double device_dy, const matrix_t& world, Build build)
{
    // Save and restore keep the half-pixel offset and the line settings from reaching later
    // drawing; cairo_save does not keep the path, so it is cleared before build() adds the new
    // one.
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // Widths of 1 or 3 are shifted by 0.5 so that their strokes cover whole pixels; a width of 2
    // straddles pixel edges exactly and is not moved.
    double offset = static_cast<long>(std::lround(pen.width)) % 2 != 0 ? 0.5 : 0.0;
    cairo_translate(cr, device_dx + offset, device_dy + offset);
    cairo_matrix_t m;
    cairo_matrix_init(&m, world.m11, world.m12, world.m21, world.m22, world.dx, world.dy);
    cairo_transform(cr, &m);
    cairo_new_path(cr);
    build();
    set_source(cr, pen.color);
    cairo_set_line_width(cr, std::max(pen.width, 1.0f));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    cairo_stroke(cr);
    cairo_restore(cr);
    // The context's error status is sticky, so a failure from any earlier call also shows up here.
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS ? status::ok : status::generic_error;
}

// Fills the path the caller has already built, under the context's current transformation.
status fill(cairo_t* cr, const brush_t& brush, cairo_fill_rule_t rule)
{
    set_brush(cr, brush);
    cairo_set_fill_rule(cr, rule);
    cairo_fill(cr);
    return cairo_status(cr) == CAIRO_STATUS_SUCCESS ? status::ok : status::generic_error;
}

} // namespace

void graphics_t::fill_rectangle(const brush_t& brush, rect_f rect)
{
    // Negative sizes are refused; a zero width or height is allowed and fills nothing.
    if (rect.width < 0 || rect.height < 0) {
        last = status::invalid_parameter;
        return;
    }
    cairo_new_path(state->cr);
    cairo_rectangle(state->cr, rect.x, rect.y, rect.width, rect.height);
    last = fill(state->cr, brush, CAIRO_FILL_RULE_WINDING);
}

void graphics_t::fill_rectangle(const brush_t& brush, rect_i rect)
{
    fill_rectangle(brush, to_f(rect));
}

void graphics_t::draw_rectangle(const pen_t& pen, rect_f rect)
{
    if (rect.width < 0 || rect.height < 0) {
        last = status::invalid_parameter;
        return;
    }
    // An inset pen stays inside the rectangle.
    float inset = pen.alignment == pen_alignment::inset && pen.width > 1 ? pen.width / 2 : 0;
    last = stroke(state->cr, pen, state->device_dx, state->device_dy, world, [&] {
        cairo_rectangle(state->cr, rect.x + inset, rect.y + inset, rect.width - 2 * inset, rect.height - 2 * inset);
    });
}

void graphics_t::draw_rectangle(const pen_t& pen, rect_i rect)
{
    draw_rectangle(pen, to_f(rect));
}

void graphics_t::draw_line(const pen_t& pen, point_f from, point_f to)
{
    point_f points[] = { from, to };
    draw_lines(pen, points, 2);
}

void graphics_t::draw_lines(const pen_t& pen, const point_f* points, int count)
{
    if (!points || count < 2) {
        last = status::invalid_parameter;
        return;
    }
    last = stroke(state->cr, pen, state->device_dx, state->device_dy, world, [&] {
        cairo_move_to(state->cr, points[0].x, points[0].y);
        for (int i = 1; i < count; ++i)
            cairo_line_to(state->cr, points[i].x, points[i].y);
    });
}

void graphics_t::fill_polygon(const brush_t& brush, const point_i* points, int count, fill_mode mode)
{
    // A filled polygon needs at least three points to enclose any area, while the outline in
    // draw_polygon accepts two.
    if (!points || count < 3) {
        last = status::invalid_parameter;
        return;
    }
    cairo_new_path(state->cr);
    cairo_move_to(state->cr, points[0].x, points[0].y);
    for (int i = 1; i < count; ++i)
        cairo_line_to(state->cr, points[i].x, points[i].y);
    cairo_close_path(state->cr);
    // The alternate mode fills by the even-odd rule, and any other mode by the winding rule.
    last = fill(state->cr, brush, mode == fill_mode::alternate ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
}

void graphics_t::draw_polygon(const pen_t& pen, const point_i* points, int count)
{
    if (!points || count < 2) {
        last = status::invalid_parameter;
        return;
    }
    last = stroke(state->cr, pen, state->device_dx, state->device_dy, world, [&] {
        cairo_move_to(state->cr, points[0].x, points[0].y);
        for (int i = 1; i < count; ++i)
            cairo_line_to(state->cr, points[i].x, points[i].y);
        cairo_close_path(state->cr);
    });
}

void graphics_t::fill_pie(const brush_t& brush, rect_i rect, float start_deg, float sweep_deg)
{
    auto r = to_f(rect);
    cairo_new_path(state->cr);
    // The path starts at the centre, runs to the arc's first point, follows the arc and is closed
    // back to the centre, which makes the wedge.
    cairo_move_to(state->cr, r.x + r.width / 2, r.y + r.height / 2);
    if (!add_arc(state->cr, r, start_deg, sweep_deg)) {
        // For an empty rectangle the centre point already added is cleared, so it cannot reach the
        // next path drawn.
        cairo_new_path(state->cr);
        last = status::invalid_parameter;
        return;
    }
    cairo_close_path(state->cr);
    last = fill(state->cr, brush, CAIRO_FILL_RULE_WINDING);
}

void graphics_t::draw_pie(const pen_t& pen, rect_i rect, float start_deg, float sweep_deg)
{
    auto r = to_f(rect);
    bool ok = true;
    // The flag is set inside the builder; stroke still runs on the emptied path, and its status is
    // then replaced here.
    last = stroke(state->cr, pen, state->device_dx, state->device_dy, world, [&] {
        cairo_move_to(state->cr, r.x + r.width / 2, r.y + r.height / 2);
        ok = add_arc(state->cr, r, start_deg, sweep_deg);
        if (ok)
            cairo_close_path(state->cr);
        else
            cairo_new_path(state->cr);
    });
    if (!ok)
        last = status::invalid_parameter;
}

void graphics_t::fill_path(const brush_t& brush, const path_t& path)
{
    auto cr = state->cr;
    cairo_new_path(cr);
    // cairo_arc draws a straight line from the current point to the start of each arc, so the arcs
    // are joined by straight segments into one outline. An arc with an empty rectangle adds
    // nothing.
    for (auto const& arc : path.arcs())
        add_arc(cr, arc.rect, arc.start, arc.sweep);
    cairo_close_path(cr);
    // With the even-odd rule, areas where the outline crosses itself are left unfilled.
    last = fill(cr, brush, CAIRO_FILL_RULE_EVEN_ODD);
}

// Records the arc only; it is turned into a cairo path when fill_path draws it.
void path_t::add_arc(rect_i rect, float start_deg, float sweep_deg)
{
    parts.push_back(arc { to_f(rect), start_deg, sweep_deg });
}

rect_f graphics_t::measure_string(
    std::u16string_view text, const font_t& font, rect_f layout, const string_format_t* format)
{
    // The negated comparison also refuses a NaN size. The box returned is empty and sits at the
    // layout's origin.
    if (!(font.size > 0)) { // no such font: nothing to measure
        last = status::invalid_parameter;
        return { layout.x, layout.y, 0, 0 };
    }
    auto prepared = state->text.prepare(state->cr, text, font);
    auto box = text_box(measure(prepared, font), layout, format ? *format : string_format_t {});
    last = status::ok;
    return box;
}

void graphics_t::draw_string(
    std::u16string_view text, const font_t& font, rect_f layout, const string_format_t* format, const brush_t& brush)
{
    if (!(font.size > 0)) {
        last = status::invalid_parameter;
        return;
    }
    auto const& f = format ? *format : string_format_t {};
    auto cr = state->cr;
    auto prepared = state->text.prepare(cr, text, font);
    auto* pango = prepared.layout;
    auto m = measure(prepared, font);
    auto box = text_box(m, layout, f);
    // Lines of several are aligned among themselves as the format aligns the text. One
    // left-to-right line aligned to the left sits where it would without a width, so its
    // layout is kept as measured.
    auto alignment = f.alignment == string_alignment::center ? PANGO_ALIGN_CENTER
        : f.alignment == string_alignment::far             ? PANGO_ALIGN_RIGHT
                                                           : PANGO_ALIGN_LEFT;
    bool const single_left_line = alignment == PANGO_ALIGN_LEFT && pango_layout_get_line_count(pango) == 1
        && pango_layout_get_line_readonly(pango, 0)->resolved_dir == PANGO_DIRECTION_LTR;
    if (!single_left_line) {
        // Pango aligns the lines within a width, so the layout is given the measured width rounded
        // up; a width of 37.2 pixels becomes 38.
        pango_layout_set_width(pango, static_cast<int>(std::ceil(m.width)) * PANGO_SCALE);
        pango_layout_set_alignment(pango, alignment);
    }
    cairo_save(cr);
    cairo_new_path(cr);
    set_brush(cr, brush);
    if (f.flags & string_format_direction_vertical) {
        // Read top to bottom: the text turns a quarter clockwise, its first line on the right.
        cairo_translate(cr, box.x + box.width, box.y + m.padding);
        cairo_rotate(cr, std::numbers::pi / 2);
        // The layout was prepared under the old matrix, so it must be updated to match the rotated
        // one before it is shown.
        pango_cairo_update_layout(cr, pango);
    } else {
        // Placed from the current point: the transformation, and so the layout, stays as it was.
        cairo_move_to(cr, box.x + m.padding, box.y);
    }
    pango_cairo_show_layout(cr, pango);
    // The path is not part of cairo's saved state, so the current point set above would still be
    // there after the restore without this call.
    cairo_new_path(cr);
    cairo_restore(cr);
    // Any failure while the text was drawn stays in the context's sticky status, and it is read
    // here.
    last = cairo_status(cr) == CAIRO_STATUS_SUCCESS ? status::ok : status::generic_error;
}

} // namespace gfx
