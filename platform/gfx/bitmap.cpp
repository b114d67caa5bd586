// 32-bit ARGB bitmaps and the encoders that write them as PNG, GIF and JPEG files.
#include "platform/gfx.h"

#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gif_lib.h>
#include <jpeglib.h>

#include "gfx/bitmap_impl.h"

namespace gfx {

namespace {

// The encoders' class identifiers, as the original system numbered them.
constexpr GUID encoder_png { 0x557CF406, 0x1A04, 0x11D3, { 0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E } };
constexpr GUID encoder_jpeg { 0x557CF401, 0x1A04, 0x11D3, { 0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E } };
constexpr GUID encoder_gif { 0x557CF402, 0x1A04, 0x11D3, { 0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E } };

// Rows of 8-bit red, green, blue, not premultiplied; the alpha is dropped (the chart's images
// are opaque, and neither JPEG nor this GIF writer keeps it).
std::vector<std::uint8_t> rgb_rows(const bitmap_t& bitmap)
{
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(bitmap.width()) * bitmap.height() * 3);
    std::size_t i = 0;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            auto c = bitmap.pixel(x, y);
            rgb[i++] = static_cast<std::uint8_t>(red_of(c));
            rgb[i++] = static_cast<std::uint8_t>(green_of(c));
            rgb[i++] = static_cast<std::uint8_t>(blue_of(c));
        }
    return rgb;
}

struct file_closer {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

status save_jpeg(const bitmap_t& bitmap, const std::string& file_name)
{
    std::unique_ptr<std::FILE, file_closer> file(std::fopen(file_name.c_str(), "wb"));
    if (!file)
        return status::win32_error;
    auto rgb = rgb_rows(bitmap);
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file.get());
    info.image_width = static_cast<JDIMENSION>(bitmap.width());
    info.image_height = static_cast<JDIMENSION>(bitmap.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = rgb.data() + static_cast<std::size_t>(info.next_scanline) * bitmap.width() * 3;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::ferror(file.get()) ? status::win32_error : status::ok;
}

// A 256-colour palette chosen by median cut over the image's own colours.
status save_gif(const bitmap_t& bitmap, const std::string& file_name)
{
    int w = bitmap.width(), h = bitmap.height();
    std::size_t count = static_cast<std::size_t>(w) * h;
    std::vector<GifByteType> red(count), green(count), blue(count), indexes(count);
    auto rgb = rgb_rows(bitmap);
    for (std::size_t i = 0; i < count; ++i) {
        red[i] = rgb[3 * i];
        green[i] = rgb[3 * i + 1];
        blue[i] = rgb[3 * i + 2];
    }
    int colors = 256;
    std::vector<GifColorType> palette(256);
    if (GifQuantizeBuffer(static_cast<unsigned>(w), static_cast<unsigned>(h), &colors, red.data(), green.data(),
            blue.data(), indexes.data(), palette.data())
        == GIF_ERROR)
        return status::generic_error;
    int error = 0;
    // Created with the usual permissions (the library's own file opener makes it private).
    int fd = ::open(file_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0)
        return status::win32_error;
    auto gif = EGifOpenFileHandle(fd, &error);
    if (!gif) {
        ::close(fd);
        return status::win32_error;
    }
    auto map = GifMakeMapObject(256, palette.data());
    bool ok = map && EGifPutScreenDesc(gif, w, h, 8, 0, map) == GIF_OK
        && EGifPutImageDesc(gif, 0, 0, w, h, false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < h; ++y)
        ok = EGifPutLine(gif, indexes.data() + static_cast<std::size_t>(y) * w, w) == GIF_OK;
    if (map)
        GifFreeMapObject(map);
    ok = EGifCloseFile(gif, &error) == GIF_OK && ok;
    return ok ? status::ok : status::win32_error;
}

} // namespace

bitmap_t::bitmap_t(int width, int height)
    : state(std::make_unique<impl>())
{
    if (width <= 0 || height <= 0)
        return;
    auto surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS)
        state->surface = surface;
    else
        cairo_surface_destroy(surface);
}

bitmap_t::~bitmap_t() = default;

bool bitmap_t::valid() const
{
    return state->surface != nullptr;
}
int bitmap_t::width() const
{
    return valid() ? cairo_image_surface_get_width(state->surface) : 0;
}
int bitmap_t::height() const
{
    return valid() ? cairo_image_surface_get_height(state->surface) : 0;
}

argb bitmap_t::pixel(int x, int y) const
{
    if (!valid() || x < 0 || y < 0 || x >= width() || y >= height())
        return 0;
    cairo_surface_flush(state->surface);
    auto row = cairo_image_surface_get_data(state->surface) + y * cairo_image_surface_get_stride(state->surface);
    auto value = reinterpret_cast<const std::uint32_t*>(row)[x];
    int a = alpha_of(value);
    if (a == 0)
        return 0;
    auto unpremultiply = [a](int channel) { return (channel * 255 + a / 2) / a; };
    return make_argb(a, unpremultiply(red_of(value)), unpremultiply(green_of(value)), unpremultiply(blue_of(value)));
}

status bitmap_t::save(const std::string& file_name, const GUID& encoder) const
{
    if (!valid())
        return status::invalid_parameter;
    if (encoder == encoder_png) {
        cairo_surface_flush(state->surface);
        auto result = cairo_surface_write_to_png(state->surface, file_name.c_str());
        return result == CAIRO_STATUS_SUCCESS    ? status::ok
            : result == CAIRO_STATUS_WRITE_ERROR ? status::win32_error
                                                 : status::generic_error;
    }
    if (encoder == encoder_jpeg)
        return save_jpeg(*this, file_name);
    if (encoder == encoder_gif)
        return save_gif(*this, file_name);
    return status::file_not_found; // no encoder with that identifier
}

std::vector<image_codec_info> image_encoders()
{
    return {
        { encoder_gif, u"image/gif", u"GIF", u"*.GIF" },
        { encoder_jpeg, u"image/jpeg", u"JPEG", u"*.JPG;*.JPEG;*.JPE;*.JFIF" },
        { encoder_png, u"image/png", u"PNG", u"*.PNG" },
    };
}

} // namespace gfx
