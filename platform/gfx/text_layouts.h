// The Pango objects a graphics object's text needs: one context, and per font one description,
// its line height and the layouts of the strings drawn last, made on first use and reused by
// every string measured or drawn afterwards, instead of a context, a layout and font metrics
// per string. A string drawn again (an axis label, a legend entry) keeps its shaped layout.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include <pango/pangocairo.h>

#include "platform/gfx.h"

namespace gfx {

class text_layouts_t {
public:
    text_layouts_t() = default;
    text_layouts_t(const text_layouts_t&) = delete;
    text_layouts_t& operator=(const text_layouts_t&) = delete;
    ~text_layouts_t();

    struct prepared {
        PangoLayout* layout { nullptr }; // holds the text; no width, left aligned, no spacing
        double line_height { 0 }; // from the font's metrics, pixels; 0 when it has none
    };

    // The layout of `font` holding `text`, laid out for cr's current transformation, as a new
    // layout made on cr would be. Valid until the next call.
    prepared prepare(cairo_t* cr, std::u16string_view text, const font_t& font);

private:
    // Layouts kept per font; beyond this many strings the oldest is given the new one.
    static constexpr std::size_t kept_layouts = 32;

    struct font_entry {
        std::string family;
        float pixel_size { 0 };
        int style { 0 };
        PangoFontDescription* description { nullptr };
        std::vector<PangoLayout*> layouts; // each holding its own string
        std::size_t next_replaced { 0 };
        // Line height for the transformation it was taken at (the matrix's linear part; where
        // the text is moved to does not change the font).
        std::array<double, 4> metrics_matrix {};
        double line_height { -1 }; // -1: not taken yet
    };

    font_entry& entry_for(const font_t& font);
    PangoLayout* layout_for(font_entry& entry, const char* utf8);

    PangoContext* context { nullptr };
    cairo_surface_t* updated_target { nullptr }; // the target the context was last updated for
    std::vector<font_entry> fonts;
};

} // namespace gfx
