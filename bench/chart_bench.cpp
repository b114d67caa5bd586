// The chart control's picture export, text and filling, each against the same work done
// directly on the libraries in the same run.
#include <cstdio> // before jpeglib.h, which uses FILE

#include <gif_lib.h>
#include <jpeglib.h>
#include <pango/pangocairo.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_timing.h"
#include "chart_file.h"
#include "kvchart/kvchart.h"
#include "platform/gfx.h"

namespace {

namespace fs = std::filesystem;

// Reports on stderr and exits with status 1, so any failed step ends the whole benchmark.
void fail(const char* what)
{
    std::fprintf(stderr, "bench_chart: %s failed\n", what);
    std::exit(1);
}

// A top-level chart control window of the given size at 0,0; a null handle ends the run.
HWND make_chart(int width, int height)
{
    HWND chart = CreateWindowExA(0, KVCHART_CLASS_NAME, "", 0, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    if (!chart)
        fail("creating a chart window");
    return chart;
}

// Invalidating without erase and then calling UpdateWindow forces the paint to happen inside the
// call, so each timed call includes one full paint.
void paint(HWND chart)
{
    InvalidateRect(chart, nullptr, FALSE);
    UpdateWindow(chart);
}

// The control receives the size through wParam and the path through lParam; any nonzero reply
// counts as failure.
void save(HWND chart, const fs::path& file, int width, int height)
{
    chart_image_size size { width, height };
    if (SendMessageA(chart, CHM_SAVEIMAGE, reinterpret_cast<WPARAM>(&size), reinterpret_cast<LPARAM>(file.c_str()))
        != 0)
        fail("CHM_SAVEIMAGE");
}

// The window's own surface as 8-bit RGB and as three planes, for the encoders' references.
struct rgb_image {
    // Interleaved rgb feeds libjpeg, and the three planes feed giflib's quantiser.
    int width { 0 }, height { 0 };
    std::vector<std::uint8_t> rgb, red, green, blue;
};

// Each 32-bit pixel holds red in bits 16–23, green in 8–15 and blue in 0–7, and the uint8_t
// conversion keeps only the low byte. For example, 0xFF336699 gives r 0x33, g 0x66, b 0x99. stride
// is in bytes, so rows are found by byte arithmetic before the cast.
rgb_image surface_rgb(HWND chart)
{
    window_surface_view view {};
    if (!GetWindowSurface(chart, &view))
        fail("GetWindowSurface");
    rgb_image image { view.width, view.height };
    for (int y = 0; y < view.height; ++y) {
        auto row = reinterpret_cast<const std::uint32_t*>(view.pixels + y * view.stride);
        for (int x = 0; x < view.width; ++x) {
            std::uint8_t r = row[x] >> 16, g = row[x] >> 8, b = row[x];
            image.rgb.insert(image.rgb.end(), { r, g, b });
            image.red.push_back(r);
            image.green.push_back(g);
            image.blue.push_back(b);
        }
    }
    return image;
}

// Standard libjpeg compress sequence at quality 90, writing one scanline per call.
void write_jpeg(const rgb_image& image, const fs::path& file)
{
    std::FILE* out = std::fopen(file.c_str(), "wb");
    jpeg_compress_struct info {};
    jpeg_error_mgr errors {};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = image.width;
    info.image_height = image.height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // TRUE limits the quantisation tables to baseline values.
    jpeg_set_quality(&info, 90, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Row start is next_scanline * width * 3 bytes; with width 800, scanline 2 begins at byte
        // 4800. JSAMPROW is non-const, hence the cast.
        auto row = const_cast<JSAMPROW>(image.rgb.data() + info.next_scanline * image.width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(out);
}

void write_gif(rgb_image& image, const fs::path& file)
{
    std::size_t const count = image.rgb.size() / 3;
    // Static, so repeated timed calls reuse one buffer (800 × 600 = 480,000 bytes) instead of
    // allocating it each time.
    static std::vector<GifByteType> indexes;
    indexes.resize(count);
    // Passed by pointer: the quantiser reads the requested palette size from it.
    int colors = 256;
    GifColorType palette[256];
    if (GifQuantizeBuffer(image.width, image.height, &colors, image.red.data(), image.green.data(), image.blue.data(),
            indexes.data(), palette)
        == GIF_ERROR)
        fail("GifQuantizeBuffer");
    int error = 0;
    GifFileType* gif = EGifOpenFileName(file.c_str(), false, &error);
    // The map always has 256 entries, matching the 8 bits of colour depth declared on the next
    // line.
    ColorMapObject* map = GifMakeMapObject(256, palette);
    EGifPutScreenDesc(gif, image.width, image.height, 8, 0, map);
    // One frame covering the whole screen, not interlaced and with no local map, so the global map
    // applies.
    EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, nullptr);
    for (int y = 0; y < image.height; ++y)
        EGifPutLine(gif, indexes.data() + y * image.width, image.width);
    GifFreeMapObject(map);
    EGifCloseFile(gif, &error);
}

// Compares the control's save, which both draws and encodes, with a reference of one paint plus
// the library encoder applied to the captured surface.
void bench_export(const fs::path& folder)
{
    constexpr int width = 800, height = 600;
    auto description = read_chart_file(BENCH_SOURCE_DIR "/kvchart/examples/bar.chart");
    HWND chart = make_chart(width, height);
    apply_chart(description, chart);
    MoveWindow(chart, 0, 0, width, height, FALSE);

    // Paint time is measured once and added to both references.
    double const draw = bench::median_us(5, 20, [&] { paint(chart); });
    // Captured after the timed paints, so the encoders receive the drawn chart.
    auto image = surface_rgb(chart);
    double const jpeg_encoder = bench::median_us(5, 20, [&] { write_jpeg(image, folder / "reference.jpg"); });
    double const jpeg = bench::median_us(5, 20, [&] { save(chart, folder / "chart.jpg", width, height); });
    bench::report("JPEG export 800x600", jpeg, "drawing + libjpeg", draw + jpeg_encoder, "<= 2");

    // Ten calls per run here instead of twenty.
    double const gif_encoder = bench::median_us(5, 10, [&] { write_gif(image, folder / "reference.gif"); });
    double const gif = bench::median_us(5, 10, [&] { save(chart, folder / "chart.gif", width, height); });
    bench::report("GIF export 800x600", gif, "drawing + giflib quantise + write", draw + gif_encoder, "<= 2");
    DestroyWindow(chart);
}

// A label drawn as every string was drawn before: a new context, layout, font and metrics.
void draw_label_afresh(cairo_t* cr, const char* text)
{
    // Each call makes a new layout with its own context, so nothing is reused between labels.
    PangoLayout* layout = pango_cairo_create_layout(cr);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
    cairo_font_options_destroy(options);
    // Tells the layout that its context's options changed, so the font options set above take
    // effect.
    pango_layout_context_changed(layout);
    PangoFontDescription* description = pango_font_description_from_string("Arial");
    pango_font_description_set_absolute_size(description, 12 * PANGO_SCALE);
    pango_layout_set_font_description(layout, description);
    pango_font_description_free(description);
    pango_layout_set_text(layout, text, -1);
    PangoRectangle logical;
    // The extents and the metrics below are computed and then dropped; only their cost matters
    // here.
    pango_layout_get_extents(layout, nullptr, &logical);
    PangoFontMetrics* metrics = pango_context_get_metrics(
        pango_layout_get_context(layout), pango_layout_get_font_description(layout), nullptr);
    pango_font_metrics_unref(metrics);
    cairo_move_to(cr, 10, 10);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
}

void bench_text()
{
    gfx::bitmap_t bitmap(400, 300);
    auto graphics = gfx::graphics_t::from_image(bitmap);
    gfx::font_t font { "Arial", 9.0f };
    auto const brush = gfx::brush_t::solid(0xFF000000);
    // Labels come back in a paint (axis ticks, legend entries); a string is also often new.
    int n = 0;
    // n is shared by both lambdas, and cycle sets how many distinct strings occur. With 10, "label
    // 0" to "label 9" repeat; with 1000, a string recurs only after 1000 calls.
    int cycle = 10;
    auto label = [&] {
        auto const digits = std::to_string(n++ % cycle);
        // The digits are ASCII, so widening each char to char16_t is exact.
        auto const text = u"label " + std::u16string(digits.begin(), digits.end());
        graphics->draw_string(text, font, { 10, 10, 0, 0 }, nullptr, brush);
    };
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 400, 300);
    cairo_t* cr = cairo_create(surface);
    auto afresh = [&] { draw_label_afresh(cr, ("label " + std::to_string(n++ % cycle)).c_str()); };
    // n continues across the measurements, and the reference runs before the control's labels.
    double const reference = bench::median_us(5, 5000, afresh);
    double const repeated = bench::median_us(5, 5000, label);
    // The lambda captures cycle by reference, so this change affects the next measurement.
    cycle = 1000;
    double const fresh = bench::median_us(5, 5000, label);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    bench::report("text label, one of 10 strings", repeated, "new Pango context, layout, metrics", reference,
        "<= 0.2 (5x cheaper)");
    bench::report("text label, one of 1,000 strings", fresh, "new Pango context, layout, metrics", reference,
        "<= 0.2 (5x cheaper)");

    // A chart whose paint draws a label for each of 10,000 points.
    HWND chart = make_chart(1600, 600);
    // CHS_KIND_MASK selects which style bits change, and CHS_BAR is their new value.
    SendMessageA(chart, CHM_SETSTYLE, CHS_KIND_MASK, CHS_BAR);
    // series.handle is read after CHM_ADDSERIES, and the points below use that value.
    series_add series { 0, 0, "points" };
    SendMessageA(chart, CHM_ADDSERIES, 0, reinterpret_cast<LPARAM>(&series));
    for (int x = 0; x < 10000; ++x) {
        // x runs from 0 to 9999, and y = x % 100 cycles through 0–99.
        point_info point { series.handle, x, x % 100 };
        SendMessageA(chart, CHM_ADDPOINT, 0, reinterpret_cast<LPARAM>(&point));
    }
    // Three runs of one paint each; the median in microseconds is divided by 1000 to give
    // milliseconds.
    double const paint_ms = bench::median_us(3, 1, [&] { paint(chart); }) / 1000;
    std::printf("%-34s %12.3f ms\n", "paint of a 10,000-point chart", paint_ms);
    DestroyWindow(chart);
}

// Peak resident memory of this process so far, in MiB.
double peak_mib()
{
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB.
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024;
}

// A pie chart whose title, captions, series name and x label (legend entry and callout) each
// hold `length` characters, painted at 640 x 400.
HWND chart_with_labels(std::size_t length)
{
    std::string const text(length, 'W');
    HWND chart = make_chart(640, 400);
    // The mask covers the kind and both label flags; the value sets pie with both labels on.
    SendMessageA(chart, CHM_SETSTYLE, CHS_KIND_MASK | CHS_LEGEND_LABEL | CHS_CALLOUT_LABEL,
        CHS_PIE | CHS_LEGEND_LABEL | CHS_CALLOUT_LABEL);
    SendMessageA(chart, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageA(chart, CHM_SETCAPTION, 0, reinterpret_cast<LPARAM>(text.c_str()));
    series_add series { 0, 0, text.c_str() };
    SendMessageA(chart, CHM_ADDSERIES, 0, reinterpret_cast<LPARAM>(&series));
    for (int x = 0; x < 2; ++x) {
        point_info point { series.handle, x, 10 };
        SendMessageA(chart, CHM_ADDPOINT, 0, reinterpret_cast<LPARAM>(&point));
        // The label struct takes a non-const char*, hence the cast.
        x_label_info label { XLF_TEXT, x, 0, const_cast<char*>(text.c_str()), 0 };
        SendMessageA(chart, CHM_SETXLABEL, 0, reinterpret_cast<LPARAM>(&label));
    }
    return chart;
}

void bench_long_labels()
{
    // What a label costs follows the drawing, not the text: labels of 10 MB against labels of
    // 100 characters, both far wider than the chart.
    HWND short_labels = chart_with_labels(100);
    // The short-label chart is destroyed before the memory reading, so only the long-label chart
    // follows it.
    double const reference = bench::median_us(5, 4, [&] { paint(short_labels); });
    DestroyWindow(short_labels);
    double const before = peak_mib();
    // 10 MiB of 'W' in each of five labels: title, caption, series name and two x labels.
    HWND long_labels = chart_with_labels(10 * 1024 * 1024);
    // Three runs of one paint, fewer than the reference's 5 × 4.
    double const now = bench::median_us(3, 1, [&] { paint(long_labels); });
    DestroyWindow(long_labels);
    bench::report(
        "paint, five labels of 10 MB", now, "the same with labels of 100 characters", reference, "close to 1");
    std::printf("%-34s %12.1f MiB (peak before: %.1f MiB)\n", "peak memory after", peak_mib(), before);
}

void bench_filling()
{
    constexpr int count = 16000;
    // Each timed call creates, fills and destroys a whole chart, so window creation and teardown
    // count on both sides.
    auto many_series = [] {
        HWND chart = make_chart(640, 400);
        for (int index = 0; index < count; ++index) {
            series_add series { 0, 0, "s" };
            SendMessageA(chart, CHM_ADDSERIES, 0, reinterpret_cast<LPARAM>(&series));
            // Each series holds one point at x 0, with the loop index as its y.
            point_info point { series.handle, 0, index };
            SendMessageA(chart, CHM_ADDPOINT, 0, reinterpret_cast<LPARAM>(&point));
        }
        DestroyWindow(chart);
    };
    auto one_series = [] {
        HWND chart = make_chart(640, 400);
        series_add series { 0, 0, "s" };
        SendMessageA(chart, CHM_ADDSERIES, 0, reinterpret_cast<LPARAM>(&series));
        for (int index = 0; index < count; ++index) {
            point_info point { series.handle, index, index };
            SendMessageA(chart, CHM_ADDPOINT, 0, reinterpret_cast<LPARAM>(&point));
        }
        DestroyWindow(chart);
    };
    double const now = bench::median_us(5, 1, many_series);
    double const reference = bench::median_us(5, 1, one_series);
    bench::report("16,000 one-point series", now, "16,000 points in one series", reference, "linear (small ratio)");
}

// Saves a chart file's picture with nothing but the control: the plain program chartview is
// compared with.
int plain_save(const char* chart_file, const char* out)
{
    // Used only through --plain-save in a child process, to serve as the plain program.
    auto description = read_chart_file(chart_file);
    HWND chart = make_chart(description.width, description.height);
    apply_chart(description, chart);
    save(chart, out, description.width, description.height);
    DestroyWindow(chart);
    return 0;
}

void run(std::vector<std::string> args)
{
    // The pointers point into args, which this function owns by value, so they stay valid until
    // the spawn returns. argv ends with the null terminator that posix_spawn needs.
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    // posix_spawn does not search PATH, so argv[0] must be a usable path.
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        fail(args[0].c_str());
    int status = 0;
    waitpid(child, &status, 0);
    // A signal death or a nonzero exit status both end the benchmark.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail(args[0].c_str());
}

void bench_chartview(const fs::path& folder, const char* self)
{
    std::string const chart_file = BENCH_SOURCE_DIR "/kvchart/examples/bar.chart";
    std::string const chartview = BENCH_BUILD_DIR "/bin/chartview";
    auto const out = (folder / "chartview.png").string();
    double const now = bench::median_us(5, 4, [&] { run({ chartview, chart_file, "--save", out }); });
    // Both sides spawn a process, so start-up cost appears in both the measure and the reference.
    double const reference = bench::median_us(5, 4, [&] { run({ self, "--plain-save", chart_file, out }); });
    bench::report("chartview --save, one PNG", now, "the same picture by a plain program", reference, "close to 1");
}

} // namespace

int main(int argc, char** argv)
{
    // The control class must be registered before any chart window is created, including in
    // --plain-save mode.
    if (!InitKvChartControls())
        fail("InitKvChartControls");
    // The child mode is checked before the temp folder is made, so spawned children create none.
    if (argc == 4 && std::string(argv[1]) == "--plain-save")
        return plain_save(argv[2], argv[3]);
    // Folder names include the process id, so concurrent runs use separate folders.
    auto const folder = fs::temp_directory_path() / ("brimvale-bench-chart-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // A name given runs that part only: export, text, labels, filling or chartview.
    std::string const only = argc == 2 ? argv[1] : "";
    // With no argument, or more than one, every part runs; an unknown single name runs no part.
    if (only.empty() || only == "export")
        bench_export(folder);
    if (only.empty() || only == "text")
        bench_text();
    if (only.empty() || only == "labels")
        bench_long_labels();
    if (only.empty() || only == "filling")
        bench_filling();
    if (only.empty() || only == "chartview")
        bench_chartview(folder, argv[0]);
    // Not reached when fail exits, so a failed run leaves its folder in place.
    fs::remove_all(folder);
}
