/*
 * Saves a chart as an image file. The name's last four characters pick a MIME type, and the
 * requested size is checked against the bitmap limits. The matching encoder is then looked up, and
 * the graph renders into a new bitmap that is saved under the UTF-8 form of the name. Every check
 * on the name and the size throws before the bitmap is created.
 */
#include "export/image_export.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "common/utf.h"
#include "graphs/graph_base.h"
#include "platform/gfx.h"

namespace {

// Two strings are equal only at equal length, with ASCII A to Z folded to lower case and every
// other character matched exactly, so ".PNG" equals ".png".
bool same_ignoring_case(std::u16string_view a, std::u16string_view b)
{
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c; };
    return a.size() == b.size()
        && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) { return lower(x) == lower(y); });
}

} // namespace

void save_image(graph_base& graph, const std::u16string& file_name, int width, int height)
{
    if (file_name.size() < 5)
        throw std::invalid_argument("not a valid filename");
    struct format {
        std::u16string_view ending, mime_type;
    };
    constexpr format formats[] = { { u".png", u"image/png" }, { u".gif", u"image/gif" }, { u".jpg", u"image/jpeg" },
        { u"jpeg", u"image/jpeg" } };
    // The name is at least five characters long, so substr stays in range. For example,
    // "chart.JPEG" gives "JPEG", which matches the "jpeg" entry.
    auto ending = std::u16string_view(file_name).substr(file_name.size() - 4);
    auto found = std::find_if(
        std::begin(formats), std::end(formats), [&](auto const& f) { return same_ignoring_case(f.ending, ending); });
    if (found == std::end(formats))
        throw std::invalid_argument("not supported format");

    if (!gfx::bitmap_size_allowed(width, height)) {
        auto size = "image size " + std::to_string(width) + " x " + std::to_string(height);
        // Tells the two refusals apart: a side out of range is named first; otherwise both sides
        // are allowed but their product is too large.
        if (width < 1 || height < 1 || width > gfx::max_bitmap_side_px || height > gfx::max_bitmap_side_px)
            throw std::invalid_argument(
                size + " is outside 1 to " + std::to_string(gfx::max_bitmap_side_px) + " pixels a side");
        throw std::invalid_argument(
            size + " is more than " + std::to_string(gfx::max_bitmap_pixels) + " pixels in all");
    }

    auto encoders = gfx::image_encoders();
    if (encoders.empty())
        throw std::runtime_error("GetImageEncodersSize");
    GUID encoder {};
    for (auto const& codec : encoders)
        if (codec.mime_type == found->mime_type) {
            encoder = codec.clsid;
            break;
        }

    gfx::bitmap_t bitmap(width, height);
    if (auto graphics = gfx::graphics_t::from_image(bitmap))
        graph.render(*graphics, width, height); // the white background leaves no transparent pixel
    if (bitmap.save(to_utf8(file_name), encoder) != gfx::status::ok)
        throw std::runtime_error("Bitmap::Save failed!");
}
