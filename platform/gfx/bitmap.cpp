// 32-bit ARGB bitmaps and the encoders that write them as PNG, GIF and JPEG files.
#include "platform/gfx.h"

#include <array>
#include <csetjmp>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

#include "gfx/bitmap_impl.h"
#include "gfx/cairo_ptr.h"

namespace gfx {

namespace {

// The encoders' class identifiers, as the original system numbered them.
constexpr GUID encoder_png { 0x557CF406, 0x1A04, 0x11D3, { 0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E } };
constexpr GUID encoder_jpeg { 0x557CF401, 0x1A04, 0x11D3, { 0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E } };
constexpr GUID encoder_gif { 0x557CF402, 0x1A04, 0x11D3, { 0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E } };

// The straight (not premultiplied) colour of one pixel of the surface, as bitmap_t::pixel gives
// it; opaque pixels, nearly all of a chart, need no division.
argb straight_color(std::uint32_t value)
{
    int a = alpha_of(value);
    if (a == 255)
        return value;
    if (a == 0)
        return 0;
    auto unpremultiply = [a](int channel) { return (channel * 255 + a / 2) / a; };
    return make_argb(a, unpremultiply(red_of(value)), unpremultiply(green_of(value)), unpremultiply(blue_of(value)));
}

// Visits the image row by row in one pass over the surface's memory, handing each row's pixels
// in their straight colours (the alpha is dropped by the encoders: the chart's images are
// opaque, and neither JPEG nor this GIF writer keeps it).
template <class Row> void for_each_row(const bitmap_t& bitmap, Row&& row)
{
    auto surface = bitmap.native()->surface;
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int const stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < bitmap.height(); ++y)
        row(y, reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride));
}

// Buffers kept between saves, so a chart saved again and again is not given fresh (and
// zero-filled) planes each time. Per thread: two threads may save at once.
struct encode_buffers {
    std::vector<std::uint8_t> rgb_row;
    std::vector<GifByteType> red, green, blue, indexes;
};

encode_buffers& buffers()
{
    thread_local encode_buffers kept;
    return kept;
}

// Buffers for more pixels than this (16 MB of planes) are given back after the save: a thread
// that once wrote a very large picture does not hold its copies for good.
constexpr std::size_t kept_pixels_max = std::size_t { 1 } << 22;

struct release_large_buffers {
    std::size_t pixels;
    ~release_large_buffers()
    {
        if (pixels > kept_pixels_max)
            buffers() = encode_buffers {};
    }
};

// libjpeg ends the process on a fatal error unless the handler jumps back out.
struct jpeg_failure {
    jpeg_error_mgr manager {};
    std::jmp_buf back;
    static void exit_handler(j_common_ptr info) { std::longjmp(reinterpret_cast<jpeg_failure*>(info->err)->back, 1); }
    jpeg_error_mgr* install()
    {
        jpeg_std_error(&manager);
        manager.error_exit = &exit_handler;
        return &manager;
    }
};

struct file_closer {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

status save_jpeg(const bitmap_t& bitmap, const std::string& file_name)
{
    std::unique_ptr<std::FILE, file_closer> file(std::fopen(file_name.c_str(), "wb"));
    if (!file)
        return status::win32_error;
    auto& rgb = buffers().rgb_row;
    rgb.resize(static_cast<std::size_t>(bitmap.width()) * 3);
    jpeg_compress_struct info {};
    jpeg_failure failure;
    info.err = failure.install();
    if (setjmp(failure.back)) {
        jpeg_destroy_compress(&info);
        return status::win32_error;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file.get());
    info.image_width = static_cast<JDIMENSION>(bitmap.width());
    info.image_height = static_cast<JDIMENSION>(bitmap.height());
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    int const width = bitmap.width();
    for_each_row(bitmap, [&](int, const std::uint32_t* pixels) {
        for (int x = 0; x < width; ++x) {
            auto c = straight_color(pixels[x]);
            rgb[3 * x] = static_cast<std::uint8_t>(red_of(c));
            rgb[3 * x + 1] = static_cast<std::uint8_t>(green_of(c));
            rgb[3 * x + 2] = static_cast<std::uint8_t>(blue_of(c));
        }
        JSAMPROW row = rgb.data();
        jpeg_write_scanlines(&info, &row, 1);
    });
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::ferror(file.get()) ? status::win32_error : status::ok;
}

bool is_opaque(const bitmap_t& bitmap)
{
    int const width = bitmap.width();
    bool all = true;
    for_each_row(bitmap, [&](int, const std::uint32_t* pixels) {
        for (int x = 0; all && x < width; ++x)
            all = alpha_of(pixels[x]) == 255;
    });
    return all;
}

// PNG with the "up" filter alone and run-length deflate instead of trying every filter on every
// row and searching for repeated strings: a chart's flat areas and straight edges are runs
// either way, so a whole report's charts come out about a fifth larger in half the time
// (our own measurement on the report's pictures). The pixels are the same. An opaque image is
// written without its alpha channel, straight from the surface's rows.
status write_png(const bitmap_t& bitmap, std::FILE* file, bool opaque)
{
    int const width = bitmap.width();
    auto& row = buffers().rgb_row;
    if (!opaque)
        row.resize(static_cast<std::size_t>(width) * 4);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return status::out_of_memory;
    }
    // libpng reports a failure by a jump back here; nothing owned is made after this point.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return status::win32_error;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(bitmap.height()), 8,
        opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    if (opaque) {
        // The surface's own rows, read by libpng in the order they lie in memory (blue, green, red
        // and an unused byte on this little-endian platform).
        png_set_bgr(png);
        png_set_filler(png, 0, PNG_FILLER_AFTER);
        for_each_row(bitmap,
            [&](int, const std::uint32_t* pixels) { png_write_row(png, reinterpret_cast<png_const_bytep>(pixels)); });
    } else {
        for_each_row(bitmap, [&](int, const std::uint32_t* pixels) {
            for (int x = 0; x < width; ++x) {
                auto c = straight_color(pixels[x]);
                auto* out = &row[static_cast<std::size_t>(x) * 4];
                out[0] = static_cast<std::uint8_t>(red_of(c));
                out[1] = static_cast<std::uint8_t>(green_of(c));
                out[2] = static_cast<std::uint8_t>(blue_of(c));
                out[3] = static_cast<std::uint8_t>(alpha_of(c));
            }
            png_write_row(png, row.data());
        });
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fflush(file) != 0 || std::ferror(file) ? status::win32_error : status::ok;
}

status save_png(const bitmap_t& bitmap, const std::string& file_name)
{
    std::unique_ptr<std::FILE, file_closer> file(std::fopen(file_name.c_str(), "wb"));
    if (!file)
        return status::win32_error;
    // Fixed before libpng may jump back inside write_png, so that the jump finds it as it was.
    return write_png(bitmap, file.get(), is_opaque(bitmap));
}

// A 256-colour palette chosen by median cut over the image's own colours.
status save_gif(const bitmap_t& bitmap, const std::string& file_name)
{
    int w = bitmap.width(), h = bitmap.height();
    // Four bytes a pixel beside the bitmap's own four: bounded by the bitmap's size limit.
    std::size_t count = static_cast<std::size_t>(w) * h;
    release_large_buffers release { count };
    auto& kept = buffers();
    auto &red = kept.red, &green = kept.green, &blue = kept.blue, &indexes = kept.indexes;
    // Every element is written below, so what a resize leaves in them does not matter.
    for (auto* plane : { &red, &green, &blue, &indexes })
        plane->resize(count);
    for_each_row(bitmap, [&](int y, const std::uint32_t* pixels) {
        std::size_t const start = static_cast<std::size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            auto c = straight_color(pixels[x]);
            red[start + x] = static_cast<GifByteType>(red_of(c));
            green[start + x] = static_cast<GifByteType>(green_of(c));
            blue[start + x] = static_cast<GifByteType>(blue_of(c));
        }
    });
    int colors = 256;
    std::vector<GifColorType> palette(256);
    if (GifQuantizeBuffer(static_cast<unsigned>(w), static_cast<unsigned>(h), &colors, red.data(), green.data(),
            blue.data(), indexes.data(), palette.data())
        == GIF_ERROR)
        return status::generic_error;
    // The quantiser works on five bits a channel; each palette entry then becomes the mean of
    // the pixels it stands for, so flat areas keep their exact colour.
    std::vector<std::array<std::uint64_t, 4>> sums(256);
    for (std::size_t i = 0; i < count; ++i) {
        auto& sum = sums[indexes[i]];
        sum[0] += red[i];
        sum[1] += green[i];
        sum[2] += blue[i];
        ++sum[3];
    }
    for (int c = 0; c < colors; ++c)
        if (auto n = sums[c][3])
            palette[c] = GifColorType { GifByteType((sums[c][0] + n / 2) / n), GifByteType((sums[c][1] + n / 2) / n),
                GifByteType((sums[c][2] + n / 2) / n) };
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

void put_pixel(cairo_surface_t* surface, int x, int y, argb color)
{
    auto row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    int a = alpha_of(color);
    auto premultiply = [a](int channel) { return (channel * a + 127) / 255; };
    reinterpret_cast<std::uint32_t*>(row)[x]
        = make_argb(a, premultiply(red_of(color)), premultiply(green_of(color)), premultiply(blue_of(color)));
}

std::unique_ptr<bitmap_t> decode_png(const std::string& file_name)
{
    cairo_surface_ptr surface(cairo_image_surface_create_from_png(file_name.c_str()));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        return nullptr;
    auto bitmap = std::make_unique<bitmap_t>(
        cairo_image_surface_get_width(surface.get()), cairo_image_surface_get_height(surface.get()));
    if (bitmap->valid()) {
        cairo_ptr cr(cairo_create(bitmap->native()->surface));
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        cairo_set_source_surface(cr.get(), surface.get(), 0, 0);
        cairo_paint(cr.get());
    }
    return bitmap;
}

std::unique_ptr<bitmap_t> decode_jpeg(const std::string& file_name)
{
    std::unique_ptr<std::FILE, file_closer> file(std::fopen(file_name.c_str(), "rb"));
    if (!file)
        return nullptr;
    jpeg_decompress_struct info {};
    jpeg_failure failure;
    std::unique_ptr<bitmap_t> bitmap;
    std::vector<std::uint8_t> row;
    info.err = failure.install();
    if (setjmp(failure.back)) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file.get());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    bitmap = std::make_unique<bitmap_t>(int(info.output_width), int(info.output_height));
    row.resize(static_cast<std::size_t>(info.output_width) * 3);
    while (info.output_scanline < info.output_height) {
        int y = int(info.output_scanline);
        JSAMPROW rows[] = { row.data() };
        jpeg_read_scanlines(&info, rows, 1);
        for (unsigned x = 0; bitmap->valid() && x < info.output_width; ++x)
            put_pixel(bitmap->native()->surface, int(x), y, make_argb(255, row[3 * x], row[3 * x + 1], row[3 * x + 2]));
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (bitmap->valid())
        cairo_surface_mark_dirty(bitmap->native()->surface);
    return bitmap;
}

std::unique_ptr<bitmap_t> decode_gif(const std::string& file_name)
{
    int error = 0;
    auto gif = DGifOpenFileName(file_name.c_str(), &error);
    if (!gif)
        return nullptr;
    std::unique_ptr<bitmap_t> bitmap;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
        auto const& image = gif->SavedImages[0];
        auto map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        int transparent = -1;
        GraphicsControlBlock control {};
        if (DGifSavedExtensionToGCB(gif, 0, &control) == GIF_OK)
            transparent = control.TransparentColor;
        bitmap = std::make_unique<bitmap_t>(image.ImageDesc.Width, image.ImageDesc.Height);
        for (int y = 0; map && bitmap->valid() && y < image.ImageDesc.Height; ++y)
            for (int x = 0; x < image.ImageDesc.Width; ++x) {
                int index = image.RasterBits[y * image.ImageDesc.Width + x];
                auto c = index < map->ColorCount ? map->Colors[index] : GifColorType {};
                put_pixel(
                    bitmap->native()->surface, x, y, index == transparent ? 0 : make_argb(255, c.Red, c.Green, c.Blue));
            }
        if (bitmap->valid())
            cairo_surface_mark_dirty(bitmap->native()->surface);
    }
    DGifCloseFile(gif, &error);
    return bitmap;
}

} // namespace

bitmap_t::bitmap_t(int width, int height)
    : state(std::make_unique<impl>())
{
    if (!bitmap_size_allowed(width, height))
        return;
    cairo_surface_ptr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) == CAIRO_STATUS_SUCCESS)
        state->surface = surface.release();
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

void bitmap_t::set_pixel(int x, int y, argb color)
{
    if (!valid() || x < 0 || y < 0 || x >= width() || y >= height())
        return;
    cairo_surface_flush(state->surface);
    put_pixel(state->surface, x, y, color);
    cairo_surface_mark_dirty(state->surface);
}

status bitmap_t::save(const std::string& file_name, const GUID& encoder) const
{
    if (!valid())
        return status::invalid_parameter;
    if (encoder == encoder_png)
        return save_png(*this, file_name);
    if (encoder == encoder_jpeg)
        return save_jpeg(*this, file_name);
    if (encoder == encoder_gif)
        return save_gif(*this, file_name);
    return status::file_not_found; // no encoder with that identifier
}

std::unique_ptr<bitmap_t> bitmap_t::from_file(const std::string& file_name)
{
    std::unique_ptr<std::FILE, file_closer> file(std::fopen(file_name.c_str(), "rb"));
    if (!file)
        return nullptr;
    unsigned char magic[4] {};
    auto got = std::fread(magic, 1, 4, file.get());
    file.reset();
    if (got < 4)
        return nullptr;
    if (magic[0] == 0x89 && magic[1] == 'P')
        return decode_png(file_name);
    if (magic[0] == 0xFF && magic[1] == 0xD8)
        return decode_jpeg(file_name);
    if (magic[0] == 'G' && magic[1] == 'I' && magic[2] == 'F')
        return decode_gif(file_name);
    return nullptr;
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
