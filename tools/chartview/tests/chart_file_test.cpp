// The viewer's chart description files, applied to a real chart window.
#include "chart_file.h"

#include <gtest/gtest.h>

#include "kvchart/kvchart.h"
#include "testing/message_boxes.h"

namespace {

// Each test gets a freshly registered 200 by 100 chart window, and a message_box_recorder whose
// boxes the tests expect to stay empty.
class chart_file : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(InitKvChartControls(), 1);
        window = CreateWindowExA(0, KVCHART_CLASS_NAME, "", 0, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { DestroyWindow(window); }
    // Returns what() of the chart_file_error that apply_chart threw, or an empty string when it
    // threw none; any other exception goes through to the test.
    std::string error_of(const std::string& text)
    {
        try {
            apply_chart(chart_description { text }, window);
        } catch (const chart_file_error& error) {
            return error.what();
        }
        return "";
    }

    message_box_recorder boxes;
    HWND window { nullptr };
};

} // namespace

TEST_F(chart_file, instructions_become_messages)
{
    chart_description description { "# sample\n"
                                    "size 300 150\n"
                                    "title Hits per day\n"
                                    "style 3d-pie legend-percent\n"
                                    "label 1 #80112233 Tuesday late\n"
                                    "series www\n"
                                    "point 0 5\n"
                                    "point 1 7\n"
                                    "series shop\n"
                                    "point 0 2\n" };
    // read_size is called by hand here, as read_chart_file would call it.
    read_size(description);
    EXPECT_EQ(description.width, 300);
    EXPECT_EQ(description.height, 150);
    apply_chart(description, window);
    EXPECT_TRUE(boxes.boxes.empty());
    // "Hits per day" is 12 characters, so this shows the title line reached the window.
    EXPECT_EQ(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0), 12);
    EXPECT_EQ(SendMessageA(window, CHM_GETSTYLE, 0, 0), 0x4083); // exactly the bits the line names
    char text[32];
    x_label_info label { XLF_COLOR | XLF_TEXT, 1, 0, text, sizeof text };
    SendMessageA(window, CHM_GETXLABEL, 0, reinterpret_cast<LPARAM>(&label));
    EXPECT_STREQ(text, "Tuesday late");
    EXPECT_EQ(label.color, 0x00332211u);
    // The handles are the chart's own; the second series got the last point.
    series_info second { SIF_TEXT, 2, text, sizeof text };
    SendMessageA(window, CHM_GETSERIES, 0, reinterpret_cast<LPARAM>(&second));
    EXPECT_STREQ(text, "shop");
    // Point count of series 2: only "point 0 2" follows the shop line.
    EXPECT_EQ(SendMessageA(window, CHM_GETPOINTCOUNT, 2, 0), 1);
}

TEST_F(chart_file, a_bad_line_is_named_and_nothing_is_sent)
{
    struct bad_case {
        const char* text;
        const char* error;
    };
    const bad_case cases[] = {
        { "title T\nrange 0 x 10\n", "line 2: not a number: x" },
        { "title T\nrange 0 10\n", "line 2: range takes 3 numbers" },
        { "point 0 1\n", "line 1: point before any series" },
        { "title T\n\nstyle bar sparkly\n", "line 3: unknown style word: sparkly" },
        { "label 0 red Mon\n", "line 1: not a colour: red (use #RRGGBB or #AARRGGBB)" },
        { "colour 0\n", "line 1: unknown instruction: colour" },
        // Numbers a message field cannot hold are refused, not cut to fit.
        { "title T\nrange 0 4294967306 1\n", "line 2: out of range: 4294967306 (-2147483648 to 2147483647)" },
        { "range -2147483649 0 1\n", "line 1: out of range: -2147483649 (-2147483648 to 2147483647)" },
        { "series s\npoint 4294967296 3\n", "line 2: out of range: 4294967296 (-2147483648 to 2147483647)" },
        { "series s\npoint 0 0x80000000\n", "line 2: out of range: 0x80000000 (-2147483648 to 2147483647)" },
        { "label 2147483648 #112233 x\n", "line 1: out of range: 2147483648 (-2147483648 to 2147483647)" },
        { "label-fonts -1 9\n", "line 1: out of range: -1 (0 to 4294967295)" },
        { "label-fonts 9 3000000000\n", "line 1: out of range: 3000000000 (-2147483648 to 2147483647)" },
        { "legend-font 4294967305\n", "line 1: out of range: 4294967305 (0 to 4294967295)" },
        { "style 0x100000001\n", "line 1: out of range: 0x100000001 (0 to 4294967295)" },
    };
    // A text length still 0 after each case shows that its leading title line, which parses fine,
    // was never sent, because the dry pass stopped the file first.
    for (auto const& c : cases) {
        EXPECT_EQ(error_of(c.text), c.error) << c.text;
        EXPECT_EQ(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0), 0) << c.text;
    }
    // A width of zero fails read_size's lower bound of 1.
    chart_description huge { "size 0 10\n" };
    EXPECT_THROW(read_size(huge), chart_file_error);
}

TEST_F(chart_file, a_line_the_chart_refuses_is_named_without_a_box)
{
    // The range parses as three ints, so the dry pass lets it through. The reason comes from the
    // chart's box, which apply_chart's box catcher takes; that is why the recorder stays empty.
    EXPECT_EQ(error_of("title T\nrange 10 0 5\nseries s\n"), "line 2: not a valid value range");
    EXPECT_TRUE(boxes.boxes.empty());
    // Nothing after the refused line was sent.
    EXPECT_EQ(SendMessageA(window, CHM_GETPOINTCOUNT, 1, 0), 0);
    char text[8];
    series_info first { SIF_TEXT, 1, text, sizeof text };
    // Cleared first, so a query that writes nothing still compares as empty.
    text[0] = 0;
    SendMessageA(window, CHM_GETSERIES, 0, reinterpret_cast<LPARAM>(&first));
    EXPECT_STREQ(text, "");
}
