// The viewer run as a program: --save writes the picture or says why not on standard error, with
// exit code 1 and no file left, and never waits for anyone to close a box.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/temp_registry.h"

namespace {

class chartview_test : public ::testing::Test {
protected:
    chartview_test()
    {
        std::ofstream(file("good.chart")) << "size 120 80\ntitle Visits\nrange 0 60 10\nseries www\npoint 0 42\n";
        std::ofstream(file("bad_range.chart")) << "title Visits\nrange 10 0 5\nseries www\npoint 0 42\n";
    }

    std::string file(const std::string& name) const { return (scratch.path().parent_path() / name).string(); }

    run_result chartview(std::vector<std::string> arguments)
    {
        return run_program(test_program_folder() / "chartview", std::move(arguments), scratch.path().parent_path());
    }

    temp_registry scratch; // its folder holds the files of a test
};

TEST_F(chartview_test, save_writes_the_picture_at_the_chosen_size)
{
    auto const result = chartview({ file("good.chart"), "--save", file("out.png"), "--size", "64x32" });
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::ifstream picture(file("out.png"), std::ios::binary);
    char header[24] {};
    ASSERT_TRUE(picture.read(header, sizeof header));
    EXPECT_EQ(std::string(header + 1, 3), "PNG");
    // The width and height fields of the PNG header, big-endian.
    EXPECT_EQ(static_cast<unsigned char>(header[19]), 64);
    EXPECT_EQ(static_cast<unsigned char>(header[23]), 32);
}

TEST_F(chartview_test, a_failed_save_says_why_and_leaves_no_file)
{
    struct failure_case {
        std::vector<std::string> arguments;
        std::string output; // the picture that must not exist afterwards
        std::string message;
    };
    failure_case const cases[] = {
        { { file("good.chart"), "--save", "/nonexistent/x.png" }, "/nonexistent/x.png",
            "chartview: cannot save /nonexistent/x.png: Bitmap::Save failed!\n" },
        { { file("bad_range.chart"), "--save", file("range.png") }, file("range.png"),
            "chartview: " + file("bad_range.chart") + ": line 2: not a valid value range\n" },
        { { file("good.chart"), "--save", file("out.bmp") }, file("out.bmp"),
            "chartview: cannot save " + file("out.bmp") + ": not supported format\n" },
        { { file("missing.chart"), "--save", file("missing.png") }, file("missing.png"),
            "chartview: cannot read " + file("missing.chart") + "\n" },
        // Through Qt's command line too, where a box used to wait for a click that never came.
        { { "-platform", "offscreen", file("bad_range.chart"), "--save", file("qt.png") }, file("qt.png"),
            "chartview: " + file("bad_range.chart") + ": line 2: not a valid value range\n" },
        { { "-platform", "offscreen", file("good.chart"), "--save", "/nonexistent/x.png" }, "/nonexistent/x.png",
            "chartview: cannot save /nonexistent/x.png: Bitmap::Save failed!\n" },
    };
    for (auto const& c : cases) {
        auto const result = chartview(c.arguments);
        EXPECT_EQ(result.exit_code, 1) << c.message;
        // Qt may warn about its environment before; the error is the last line.
        EXPECT_TRUE(result.err.ends_with(c.message)) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(std::filesystem::exists(c.output)) << c.output;
    }
}

TEST_F(chartview_test, a_command_line_it_cannot_use_gives_the_reason)
{
    struct usage_case {
        std::vector<std::string> arguments;
        std::string reason;
    };
    usage_case const cases[] = {
        { {}, "no chart file given" },
        { { file("good.chart"), "--save" }, "--save needs a value" },
        { { file("good.chart"), "--frame" }, "unknown option --frame" },
        { { file("good.chart"), file("good.chart") }, "one chart file at a time: " + file("good.chart") },
        { { file("good.chart"), "--save", "a.png", "--size", "10by10" }, "not a size WIDTHxHEIGHT: 10by10" },
        { { file("good.chart"), "--size", "10x10" }, "--size goes with --save" },
        { { file("good.chart"), "--save", "a.png", "--screenshot", "b.png" },
            "--save and --screenshot cannot be combined" },
    };
    for (auto const& c : cases) {
        auto const result = chartview(c.arguments);
        EXPECT_EQ(result.exit_code, 2) << c.reason;
        EXPECT_TRUE(result.err.starts_with("chartview: " + c.reason + "\nusage: chartview CHART_FILE")) << result.err;
        EXPECT_EQ(result.out, "");
    }
}

} // namespace
