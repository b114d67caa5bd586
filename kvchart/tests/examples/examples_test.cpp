// The chart control's example description files, drawn through a chart window and through the
// image export, against the reference pictures that were looked at and judged readable.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "chart_file.h"
#include "kvchart/kvchart.h"
#include "testing/images.h"
#include "testing/message_boxes.h"
#include "testing/temp_registry.h"

namespace {

// Set BRIMVALE_UPDATE_REFERENCES=1 to write the pictures anew after a deliberate change of the
// drawing; look at every one of them before committing.
bool updating_references()
{
    auto flag = std::getenv("BRIMVALE_UPDATE_REFERENCES");
    return flag && std::string(flag) == "1";
}

class chart_example : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { ASSERT_EQ(InitKvChartControls(), 1); }

    message_box_recorder boxes;
};

} // namespace

TEST_P(chart_example, window_and_export_match_the_reference)
{
    std::string name = GetParam();
    auto description = read_chart_file(source_path("kvchart/examples/" + name + ".chart").string());
    HWND window = CreateWindowExA(
        0, KVCHART_CLASS_NAME, "", 0, 0, 0, description.width, description.height, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    apply_chart(description, window);
    ASSERT_TRUE(UpdateWindow(window));

    auto file = std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()) + ".png");
    chart_image_size size { description.width, description.height };
    SendMessageA(window, CHM_SAVEIMAGE, reinterpret_cast<WPARAM>(&size), reinterpret_cast<LPARAM>(file.c_str()));
    EXPECT_TRUE(boxes.take_texts().empty());
    auto exported = load_image(file);
    std::filesystem::remove(file);
    ASSERT_EQ(exported.width, description.width);

    auto painted = window_image(window);
    DestroyWindow(window);
    auto same = compare_images(painted, exported);
    EXPECT_TRUE(same.within({ 0, 0 })) << same.write_evidence(name + "_window");

    auto reference = source_path("kvchart/tests/reference/" + name + ".ref.png");
    if (updating_references())
        ASSERT_TRUE(write_png(exported, reference));
    auto diff = compare_images(exported, load_image(reference));
    EXPECT_TRUE(diff.within({ .max_channel = 40, .max_pixels = 60 })) << diff.write_evidence(name);
}

INSTANTIATE_TEST_SUITE_P(kinds_and_sign_modes, chart_example,
    ::testing::Values("bar", "bar_3d", "stacked", "stacked_3d", "pie", "pie_3d", "bar_negative_values",
        "bar_negative_x", "bar_negative_both", "stacked_negative_values"));
