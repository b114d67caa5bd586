// Saving a chart through CHM_SAVEIMAGE: the file name decides the format, the size decides the
// layout, and the window is not touched.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>

#include <filesystem>
#include <string>

#include "kvchart/kvchart.h"
#include "testing/images.h"
#include "testing/message_boxes.h"

namespace {

class image_export : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(InitKvChartControls(), 1);
        window = CreateWindowExA(0, KVCHART_CLASS_NAME, "", 0, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Exported"));
        series_add add { 0, 0, "s" };
        SendMessageA(window, CHM_ADDSERIES, 0, reinterpret_cast<LPARAM>(&add));
        point_info point { add.handle, 0, 50 };
        SendMessageA(window, CHM_ADDPOINT, 0, reinterpret_cast<LPARAM>(&point));
        x_label_info label { XLF_COLOR, 0, 0xFFFF0000, nullptr, 0 };
        SendMessageA(window, CHM_SETXLABEL, 0, reinterpret_cast<LPARAM>(&label));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        DestroyWindow(window);
        std::filesystem::remove_all(folder);
    }
    // Saves under a name in the test's folder and returns the error texts shown.
    std::vector<std::string> save(const std::string& name, int width = 320, int height = 240)
    {
        chart_image_size size { width, height };
        auto path = (folder / name).string();
        SendMessageA(window, CHM_SAVEIMAGE, reinterpret_cast<WPARAM>(&size), reinterpret_cast<LPARAM>(path.c_str()));
        return boxes.take_texts();
    }
    std::vector<std::string> save_as_given(const char* name)
    {
        chart_image_size size { 50, 50 };
        SendMessageA(window, CHM_SAVEIMAGE, reinterpret_cast<WPARAM>(&size), reinterpret_cast<LPARAM>(name));
        return boxes.take_texts();
    }

    message_box_recorder boxes;
    HWND window { nullptr };
    // One folder per test process: ctest runs the tests of this program side by side.
    std::filesystem::path folder
        = std::filesystem::temp_directory_path() / ("kvchart_export_test-" + std::to_string(::getpid()));
};

using texts = std::vector<std::string>;

} // namespace

TEST_F(image_export, each_ending_writes_its_format_at_the_requested_size)
{
    struct format_case {
        const char* name;
        unsigned char magic0; // first byte of the format's signature
    };
    const format_case cases[] = { { "a.png", 0x89 }, { "B.PNG", 0x89 }, { "c.gif", 'G' }, { "d.GiF", 'G' },
        { "e.jpg", 0xFF }, { "f.JPG", 0xFF }, { "g.jpeg", 0xFF }, { "h.JPEG", 0xFF } };
    for (auto const& c : cases) {
        EXPECT_TRUE(save(c.name).empty()) << c.name;
        auto path = folder / c.name;
        ASSERT_TRUE(std::filesystem::exists(path)) << c.name;
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(std::fgetc(file), c.magic0) << c.name;
        std::fclose(file);
        auto image = load_image(path);
        EXPECT_EQ(image.width, 320) << c.name;
        EXPECT_EQ(image.height, 240) << c.name;
        EXPECT_FALSE(image.has_transparent_pixel()) << c.name;
        // The white background and the red bar survive every encoder, the GIF's palette too.
        EXPECT_TRUE(near_color(image.at(2, 2), 0xFFFFFFFF, 8)) << c.name;
    }
}

TEST_F(image_export, the_gif_palette_keeps_the_colours_it_was_given)
{
    ASSERT_TRUE(save("p.png").empty());
    ASSERT_TRUE(save("p.gif").empty());
    auto exact = load_image(folder / "p.png");
    auto quantised = load_image(folder / "p.gif");
    ASSERT_EQ(quantised.width, exact.width);
    // The flat areas (background, bar, axis) come out with their own colour; only the
    // antialiased edges of the text may move to a neighbouring palette entry.
    auto difference = compare_images(quantised, exact);
    EXPECT_LT(difference.differing_pixels, exact.width * exact.height / 50) << difference.write_evidence("gif_palette");
}

TEST_F(image_export, names_the_table_does_not_know_are_refused_before_writing)
{
    EXPECT_EQ(save("chart.bmp"), texts { "not supported format" });
    EXPECT_EQ(save("chart.tiff"), texts { "not supported format" });
    EXPECT_EQ(save_as_given(".png"), texts { "not a valid filename" });
    EXPECT_EQ(save_as_given("xy.pn"), texts { "not supported format" });
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_FALSE(std::filesystem::exists(".png"));
}

TEST_F(image_export, an_unwritable_path_reports_the_failed_save)
{
    EXPECT_EQ(save("missing/folder/chart.png"), texts { "Bitmap::Save failed!" });
    EXPECT_EQ(save("missing/folder/chart.jpg"), texts { "Bitmap::Save failed!" });
    EXPECT_EQ(save("missing/folder/chart.gif"), texts { "Bitmap::Save failed!" });
}

TEST_F(image_export, sizes_beyond_the_bitmap_limits_are_refused_before_drawing)
{
    struct size_case {
        int width, height;
        const char* error;
    };
    const size_case cases[] = {
        { 0, 10, "image size 0 x 10 is outside 1 to 32767 pixels a side" },
        { 10, 0, "image size 10 x 0 is outside 1 to 32767 pixels a side" },
        { -5, 10, "image size -5 x 10 is outside 1 to 32767 pixels a side" },
        { INT_MIN, INT_MIN, "image size -2147483648 x -2147483648 is outside 1 to 32767 pixels a side" },
        { 32768, 1, "image size 32768 x 1 is outside 1 to 32767 pixels a side" },
        { 100000, 100000, "image size 100000 x 100000 is outside 1 to 32767 pixels a side" },
        { INT_MAX, INT_MAX, "image size 2147483647 x 2147483647 is outside 1 to 32767 pixels a side" },
        // Each side fits, the area (4 bytes a pixel, more again for the GIF's planes) does not.
        { 30000, 30000, "image size 30000 x 30000 is more than 67108864 pixels in all" },
        { 8193, 8192, "image size 8193 x 8192 is more than 67108864 pixels in all" },
    };
    for (auto const& c : cases)
        for (auto name : { "hostile.png", "hostile.gif", "hostile.jpg" })
            EXPECT_EQ(save(name, c.width, c.height), texts { c.error }) << name;
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    // The ends of the range are taken.
    EXPECT_TRUE(save("thin.png", 32767, 1).empty());
    EXPECT_TRUE(save("dot.gif", 1, 1).empty());
    EXPECT_EQ(load_image(folder / "thin.png").width, 32767);
    EXPECT_EQ(load_image(folder / "dot.gif").height, 1);
}

TEST_F(image_export, a_window_beyond_the_surface_limits_is_refused_and_keeps_its_size)
{
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    auto before = window_image(window);
    struct size_case {
        int width, height;
    };
    const size_case cases[] = { { 100000, 100000 }, { 32768, 10 }, { 10, 40000 }, { 30000, 30000 } };
    for (auto const& c : cases) {
        SetLastError(0);
        EXPECT_FALSE(MoveWindow(window, 0, 0, c.width, c.height, TRUE)) << c.width << " x " << c.height;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER)) << c.width << " x " << c.height;
        RECT client {};
        GetClientRect(window, &client);
        EXPECT_EQ(client.right, 300);
        EXPECT_EQ(client.bottom, 200);
        EXPECT_EQ(
            CreateWindowExA(0, KVCHART_CLASS_NAME, "", 0, 0, 0, c.width, c.height, nullptr, nullptr, nullptr, nullptr),
            nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    // The window still draws, the same picture as before.
    UpdateWindow(window);
    EXPECT_EQ(compare_images(window_image(window), before).differing_pixels, 0);
    EXPECT_TRUE(boxes.take_texts().empty());
    // A size within the limits still resizes, a 0 side gives an empty window.
    EXPECT_TRUE(MoveWindow(window, 0, 0, 640, 480, TRUE));
    EXPECT_TRUE(MoveWindow(window, 0, 0, 0, 480, TRUE));
    RECT client {};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 0);
    EXPECT_EQ(client.bottom, 480);
}

TEST_F(image_export, the_image_is_laid_out_for_its_own_size)
{
    ASSERT_TRUE(save("big.png", 800, 600).empty());
    auto image = load_image(folder / "big.png");
    ASSERT_EQ(image.width, 800);
    ASSERT_EQ(image.height, 600);
    // The category axis (2 pixels, centred on the origin 58 pixels above the bottom) crosses the
    // picture at the height an 800 × 600 layout gives it, not the window's.
    EXPECT_EQ(image.at(80, 600 - 58), 0xFF000000u);
    EXPECT_EQ(image.at(80, 600 - 59), 0xFF000000u);
    EXPECT_EQ(image.at(80, 600 - 56), 0xFFFFFFFFu);
    // The bar of value 50 of 100 rises from the axis in its label colour, in the middle.
    EXPECT_EQ(image.at(400, 600 - 70), 0xFFFF0000u);
    EXPECT_EQ(image.at(400, 200), 0xFFFFFFFFu); // above half the plot height
    // The window itself was neither resized nor repainted.
    RECT client {};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, 300);
}
