// Pango contexts, layouts and font metrics reused across the strings of one graphics object.
#include "gfx/text_layouts.h"

#include <algorithm>
#include <string_view>

namespace gfx {

text_layouts_t::~text_layouts_t()
{
    for (auto& entry : fonts) {
        for (auto* layout : entry.layouts)
            g_object_unref(layout);
        pango_font_description_free(entry.description);
    }
    if (context)
        g_object_unref(context);
}

text_layouts_t::font_entry& text_layouts_t::entry_for(const font_t& font)
{
    float const pixel_size = font.pixel_size();
    auto found = std::find_if(fonts.begin(), fonts.end(), [&](const font_entry& entry) {
        return entry.pixel_size == pixel_size && entry.style == font.style && entry.family == font.family;
    });
    if (found != fonts.end())
        return *found;

    auto description = pango_font_description_new();
    pango_font_description_set_family(description, font.family.c_str());
    pango_font_description_set_absolute_size(description, pixel_size * PANGO_SCALE);
    pango_font_description_set_weight(
        description, (font.style & font_style_bold) ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_style(
        description, (font.style & font_style_italic) ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return fonts.emplace_back(font_entry { font.family, pixel_size, font.style, description });
}

PangoLayout* text_layouts_t::layout_for(font_entry& entry, const char* utf8)
{
    std::string_view const text(utf8);
    for (auto* layout : entry.layouts)
        if (text == pango_layout_get_text(layout))
            return layout;
    PangoLayout* layout = nullptr;
    if (entry.layouts.size() < kept_layouts) {
        layout = entry.layouts.emplace_back(pango_layout_new(context));
        pango_layout_set_font_description(layout, entry.description);
    } else {
        layout = entry.layouts[entry.next_replaced];
        entry.next_replaced = (entry.next_replaced + 1) % kept_layouts;
    }
    pango_layout_set_text(layout, utf8, -1);
    return layout;
}

text_layouts_t::prepared text_layouts_t::prepare(cairo_t* cr, std::u16string_view text, const font_t& font)
{
    if (!context) {
        context = pango_cairo_create_context(cr);
        auto options = cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(context, options);
        cairo_font_options_destroy(options);
    }
    // Follows cr's transformation and target; layouts see the change on their next use.
    // pango_cairo_update_context marks the context changed on every call, even when nothing
    // differs, and every layout would then be laid out and shaped again; so it is called only
    // when the target or the linear part of the transformation (where text is moved to does
    // not count) differs from what the context was given.
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    PangoMatrix const* given = pango_context_get_matrix(context);
    bool const same_matrix = given && given->xx == m.xx && given->xy == m.xy && given->yx == m.yx && given->yy == m.yy
        && given->x0 == 0 && given->y0 == 0;
    if (!same_matrix || cairo_get_target(cr) != updated_target) {
        pango_cairo_update_context(cr, context);
        updated_target = cairo_get_target(cr);
    }

    auto& entry = entry_for(font);
    // Ends at the first NUL, and is empty when the text is not valid UTF-16.
    auto utf8 = g_utf16_to_utf8(
        reinterpret_cast<const gunichar2*>(text.data()), static_cast<glong>(text.size()), nullptr, nullptr, nullptr);
    auto* layout = layout_for(entry, utf8 ? utf8 : "");
    g_free(utf8);
    // A layout drawn before may have been given a width and an alignment: back to a new one's.
    pango_layout_set_width(layout, -1);
    pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);

    std::array<double, 4> matrix { 1, 0, 0, 1 };
    if (auto const* m = pango_context_get_matrix(context))
        matrix = { m->xx, m->xy, m->yx, m->yy };
    if (entry.line_height < 0 || matrix != entry.metrics_matrix) {
        auto metrics = pango_context_get_metrics(context, entry.description, nullptr);
        entry.line_height = pango_font_metrics_get_height(metrics) / double(PANGO_SCALE);
        pango_font_metrics_unref(metrics);
        entry.metrics_matrix = matrix;
    }
    return { layout, entry.line_height };
}

} // namespace gfx
