// The chart control through its export and its messages, as a program outside uses it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <string>
#include <thread>

#include "kvchart/kvchart.h"
#include "testing/images.h"
#include "testing/message_boxes.h"

namespace {

class chart_window : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(InitKvChartControls(), 1);
        window = CreateWindowExA(0, KVCHART_CLASS_NAME, "", 0, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override
    {
        if (IsWindow(window))
            DestroyWindow(window);
    }

    template <class T> LRESULT send(UINT message, WPARAM wparam, T* lparam)
    {
        return SendMessageA(window, message, wparam, reinterpret_cast<LPARAM>(lparam));
    }
    LRESULT send(UINT message, WPARAM wparam = 0, LPARAM lparam = 0)
    {
        return SendMessageA(window, message, wparam, lparam);
    }
    std::uint32_t style() { return static_cast<std::uint32_t>(send(CHM_GETSTYLE)); }
    std::uint32_t add_series(const char* name)
    {
        series_add add { 0, 0, name };
        send(CHM_ADDSERIES, 0, &add);
        return add.handle;
    }
    void add_point(std::uint32_t handle, int x, int value)
    {
        point_info point { handle, x, value };
        send(CHM_ADDPOINT, 0, &point);
    }
    int get_point(std::uint32_t handle, int x)
    {
        point_info point { handle, x, -12345 };
        send(CHM_GETPOINT, 0, &point);
        return point.value;
    }
    // The error texts shown so far, then forgets them.
    std::vector<std::string> errors() { return boxes.take_texts(); }

    message_box_recorder boxes;
    HWND window { nullptr };
};

using texts = std::vector<std::string>;

} // namespace

TEST_F(chart_window, registration_is_kept_for_the_process)
{
    EXPECT_EQ(InitKvChartControls(), 1); // once more: still registered
    WNDCLASSEXA wc {};
    ASSERT_TRUE(GetClassInfoExA(nullptr, KVCHART_CLASS_NAME, &wc));
    EXPECT_EQ(wc.style, CS_GLOBALCLASS);
    EXPECT_EQ(wc.hbrBackground, reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOW + 1)));
    EXPECT_NE(wc.hIcon, nullptr);
    EXPECT_NE(wc.hCursor, nullptr);
}

TEST_F(chart_window, style_starts_as_bar_with_the_legend_text_bit)
{
    EXPECT_EQ(style(), 0x1001u);
    send(CHM_SETSTYLE, 0, 0); // merges the graph's 0x1000 into the style
    EXPECT_EQ(style(), 0x1001u);
    send(CHM_SETSTYLE, 0xFF, CHS_PIE);
    EXPECT_EQ(style(), 0x11003u);
    send(CHM_SETSTYLE, 0xFF, CHS_BAR_3D | CHS_GRID);
    EXPECT_EQ(style(), 0x11181u); // old high bits stay, the kind's own bits join
    EXPECT_TRUE(errors().empty());
}

TEST_F(chart_window, unsupported_kind_changes_nothing)
{
    send(CHM_SETSTYLE, 0xFF, CHS_PIE);
    for (std::uint32_t kind : { 0x02u, 0x00u, 0x82u, 0x13u }) {
        EXPECT_EQ(send(CHM_SETSTYLE, 0xFF, kind), 0);
        EXPECT_EQ(errors(), texts { "Not supported chart style" }) << kind;
        EXPECT_EQ(style(), 0x11003u) << kind;
    }
    ASSERT_EQ(boxes.boxes.size(), 0u);
    send(CHM_SETSTYLE, 0xFF, 0x2);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Unexpected Error");
    EXPECT_EQ(boxes.boxes[0].type, MB_ICONERROR);
    EXPECT_EQ(boxes.boxes[0].owner, window);
}

TEST_F(chart_window, partial_kind_mask_changes_the_low_byte_only)
{
    send(CHM_SETSTYLE, 0x0F, CHS_PIE);
    EXPECT_EQ(style() & 0xFF, 0x03u);
    // Still a bar graph: its own bits are 0x1000, a pie's would add 0x10000.
    EXPECT_EQ(style() & 0x10000, 0u);
    EXPECT_TRUE(errors().empty());
}

TEST_F(chart_window, title_text_and_buffer_rules)
{
    const char* title = "Hits";
    EXPECT_EQ(send(WM_SETTEXT, 0, title), 0);
    EXPECT_EQ(send(WM_GETTEXTLENGTH), 4);
    char buffer[16];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(send(WM_GETTEXT, 4, buffer), 0); // room for the text but not its zero
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(send(WM_GETTEXT, 5, buffer), 4);
    EXPECT_STREQ(buffer, "Hits");

    // Wide length counts characters; the narrow text needs more bytes than that.
    send(WM_SETTEXT, 0, "\xC3\xA9t\xC3\xA9"); // "été"
    EXPECT_EQ(send(WM_GETTEXTLENGTH), 3);
    EXPECT_EQ(send(WM_GETTEXT, 6, buffer), 5);
    EXPECT_STREQ(buffer, "\xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(send(WM_GETTEXT, 4, buffer), 0); // too small for the conversion
    EXPECT_EQ(errors(), texts { "win32 error 122\nThe data area passed to a system call is too small." });
}

TEST_F(chart_window, null_pointers_are_refused_and_change_nothing)
{
    send(WM_SETTEXT, 0, "kept");
    auto s = add_series("s");
    send(WM_SETTEXT, 0, LPARAM(0));
    send(CHM_SETCAPTION, 1, LPARAM(0));
    send(CHM_SETRANGE, 0, LPARAM(0));
    series_add add { 0, 0, nullptr };
    send(CHM_ADDSERIES, 0, &add);
    series_info rename { SIF_TEXT, s, nullptr, 0 };
    send(CHM_SETSERIES, 0, &rename);
    x_label_info label { XLF_TEXT, 0, 0, nullptr, 0 };
    send(CHM_SETXLABEL, 0, &label);
    send(CHM_ADDPOINT, 0, LPARAM(0));
    chart_image_size size { 10, 10 };
    send(CHM_SAVEIMAGE, reinterpret_cast<WPARAM>(&size), LPARAM(0));
    send(CHM_SAVEIMAGE, 0, "x.png");
    auto shown = errors();
    ASSERT_EQ(shown.size(), 9u);
    for (auto const& text : shown)
        EXPECT_TRUE(text == "not a valid text pointer" || text == "not a valid structure pointer") << text;
    EXPECT_EQ(send(WM_GETTEXTLENGTH), 4);
    EXPECT_EQ(add.handle, 0u);
    char name[8];
    series_info get { SIF_TEXT, s, name, sizeof name };
    send(CHM_GETSERIES, 0, &get);
    EXPECT_STREQ(name, "s");
    x_label_info got { XLF_COLOR | XLF_TEXT, 0, 0, name, sizeof name };
    send(CHM_GETXLABEL, 0, &got);
    EXPECT_EQ(got.size, 0); // no label was stored
}

TEST_F(chart_window, series_names_round_trip_with_size_queries)
{
    auto s = add_series("alpha");
    series_info query { SIF_TEXT, s, nullptr, 100 };
    EXPECT_EQ(send(CHM_GETSERIES, 0, &query), -2);
    EXPECT_EQ(query.size, 6);
    char buffer[6];
    series_info small { SIF_TEXT, s, buffer, 5 };
    EXPECT_EQ(send(CHM_GETSERIES, 0, &small), -2);
    EXPECT_EQ(small.size, 6);
    series_info get { SIF_TEXT, s, buffer, 6 };
    EXPECT_EQ(send(CHM_GETSERIES, 0, &get), 0);
    EXPECT_STREQ(buffer, "alpha");
    EXPECT_EQ(get.size, 5);

    series_info rename { SIF_TEXT, s, const_cast<char*>("beta"), 0 };
    send(CHM_SETSERIES, 0, &rename);
    series_info again { SIF_TEXT, s, buffer, 6 };
    send(CHM_GETSERIES, 0, &again);
    EXPECT_STREQ(buffer, "beta");

    series_info no_text { 0, s, nullptr, 7 }; // mask clear: nothing happens
    EXPECT_EQ(send(CHM_GETSERIES, 0, &no_text), 0);
    EXPECT_EQ(no_text.size, 7);
    EXPECT_TRUE(errors().empty());

    series_info unknown { 0, s + 100, nullptr, 0 };
    send(CHM_GETSERIES, 0, &unknown);
    send(CHM_SETSERIES, 0, &unknown);
    EXPECT_EQ(errors(), (texts { "not a valid series handle", "not a valid series handle" }));
}

TEST_F(chart_window, points_and_series_errors)
{
    auto s = add_series("s");
    add_point(s, 0, 5);
    add_point(s, 0, 9);
    add_point(s, 2, 7);
    EXPECT_EQ(get_point(s, 0), 5);
    EXPECT_EQ(get_point(s, 1), 0);
    EXPECT_EQ(send(CHM_GETPOINTCOUNT, s), 2);
    EXPECT_TRUE(errors().empty());

    std::uint32_t never = s + 1000;
    add_point(never, 0, 1);
    EXPECT_EQ(send(CHM_GETPOINTCOUNT, never), 0);
    EXPECT_EQ(errors(), (texts { "not a valid series handle", "not a valid series handle" }));
    EXPECT_EQ(send(CHM_GETPOINTCOUNT, s), 2);

    send(CHM_REMOVESERIES, s);
    EXPECT_TRUE(errors().empty());
    send(CHM_REMOVESERIES, s);
    add_point(s, 0, 1);
    EXPECT_EQ(errors(), (texts { "this series not present", "not a valid series handle" }));

    send(CHM_REMOVEXLABEL, 4);
    EXPECT_EQ(errors(), texts { "not data at this x" });
}

TEST_F(chart_window, label_colours_go_in_as_argb_and_come_out_as_bgr)
{
    x_label_info set { XLF_COLOR | XLF_TEXT, 3, 0x000000FF, const_cast<char*>("Mon"), 0 };
    send(CHM_SETXLABEL, 0, &set);
    char buffer[8];
    x_label_info get { XLF_COLOR | XLF_TEXT, 3, 0, buffer, sizeof buffer };
    send(CHM_GETXLABEL, 0, &get);
    EXPECT_EQ(get.color, 0x00FF0000u);
    EXPECT_STREQ(buffer, "Mon");
    EXPECT_EQ(get.size, 3);

    x_label_info small { XLF_COLOR | XLF_TEXT, 3, 0xDEAD, buffer, 3 };
    send(CHM_GETXLABEL, 0, &small);
    EXPECT_EQ(small.size, 4); // the size needed
    EXPECT_EQ(small.color, 0xDEADu); // and the colour is not filled in

    x_label_info unlabelled { XLF_COLOR, 42, 0xDEAD, nullptr, 0 };
    send(CHM_GETXLABEL, 0, &unlabelled);
    EXPECT_EQ(unlabelled.color, 0u); // opaque black without its alpha
    x_label_info mixed { XLF_COLOR, 4, 0x80112233, nullptr, 0 };
    send(CHM_SETXLABEL, 0, &mixed);
    x_label_info read { XLF_COLOR, 4, 0, nullptr, 0 };
    send(CHM_GETXLABEL, 0, &read);
    EXPECT_EQ(read.color, 0x00332211u);
    EXPECT_TRUE(errors().empty());
}

TEST_F(chart_window, unhandled_messages_reach_the_default_procedure)
{
    for (UINT unused : { 1030u, 1031u, 1035u })
        EXPECT_EQ(send(unused, 1, 2), 0);
    EXPECT_TRUE(errors().empty());
    // The default procedure erases with the class brush and says so.
    HDC dc = GetDC(window);
    EXPECT_EQ(send(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), 1);
    EXPECT_EQ(GetPixel(dc, 10, 10), 0xFFFFFFu);
    ReleaseDC(window, dc);
}

namespace {

struct spy_state {
    WNDPROC previous { nullptr };
    std::vector<UINT> seen;
} spy;

LRESULT spy_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    spy.seen.push_back(message);
    if (message == CHM_GETPOINTCOUNT)
        return 77; // a subclass may answer for the chart
    return CallWindowProcA(spy.previous, window, message, wparam, lparam);
}

} // namespace

TEST_F(chart_window, subclassing_sees_every_message_and_forwards)
{
    spy = {};
    spy.previous
        = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&spy_proc)));
    ASSERT_NE(spy.previous, nullptr);
    EXPECT_EQ(style(), 0x1001u);
    EXPECT_EQ(send(CHM_GETPOINTCOUNT, 1), 77);
    DestroyWindow(window);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(spy.seen, (std::vector<UINT> { CHM_GETSTYLE, CHM_GETPOINTCOUNT, WM_DESTROY, WM_NCDESTROY }));
}

TEST_F(chart_window, each_window_has_its_own_chart)
{
    // Creating through the class works for many windows at once, each with its own data.
    HWND other = CreateWindowExA(0, KVCHART_CLASS_NAME, "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    SendMessageA(other, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("other"));
    EXPECT_EQ(send(WM_GETTEXTLENGTH), 0);
    EXPECT_EQ(SendMessageA(other, WM_GETTEXTLENGTH, 0, 0), 5);
    DestroyWindow(other);
}

TEST_F(chart_window, paint_matches_the_exported_image)
{
    send(WM_SETTEXT, 0, "Painted");
    auto s = add_series("only");
    add_point(s, 0, 60);
    x_label_info label { XLF_COLOR | XLF_TEXT, 0, 0x2080C0, const_cast<char*>("first"), 0 };
    send(CHM_SETXLABEL, 0, &label);
    send(CHM_SETSTYLE, 0, CHS_GRID | CHS_LEGEND_VALUE);
    ASSERT_TRUE(UpdateWindow(window));
    RECT pending {};
    EXPECT_FALSE(GetUpdateRect(window, &pending, FALSE));

    chart_image_size size { 300, 200 };
    auto file = std::filesystem::temp_directory_path() / ("kvchart_paint_test-" + std::to_string(::getpid()) + ".png");
    send(CHM_SAVEIMAGE, reinterpret_cast<WPARAM>(&size), file.string().c_str());
    ASSERT_TRUE(errors().empty());
    auto exported = load_image(file);
    std::filesystem::remove(file);
    auto painted = window_image(window);
    auto whole = compare_images(painted, exported);
    EXPECT_TRUE(whole.within({ 0, 0 })) << whole.write_evidence("paint_whole");

    // A partial repaint draws the whole chart into a clip-box-sized buffer moved by the window
    // origin: inside the box the new chart, outside it the old one.
    add_point(add_series("second"), 0, 90);
    RECT box { 150, 20, 260, 170 };
    InvalidateRect(window, &box, FALSE);
    UpdateWindow(window);
    send(CHM_SAVEIMAGE, reinterpret_cast<WPARAM>(&size), file.string().c_str());
    auto changed = load_image(file);
    std::filesystem::remove(file);
    auto repainted = window_image(window);
    int inside_wrong = 0, outside_wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
            if (inside && repainted.at(x, y) != changed.at(x, y))
                ++inside_wrong;
            if (!inside && repainted.at(x, y) != exported.at(x, y))
                ++outside_wrong;
        }
    EXPECT_EQ(inside_wrong, 0);
    EXPECT_EQ(outside_wrong, 0);
    EXPECT_NE(compare_images(changed, exported).differing_pixels, 0); // the change shows inside the box
}

TEST_F(chart_window, title_and_style_invalidate_other_changes_do_not)
{
    UpdateWindow(window);
    RECT pending {};
    add_point(add_series("s"), 0, 1);
    send(CHM_SETCAPTION, 0, "c");
    EXPECT_FALSE(GetUpdateRect(window, &pending, FALSE));
    send(WM_SETTEXT, 0, "t");
    EXPECT_TRUE(GetUpdateRect(window, &pending, FALSE));
    UpdateWindow(window);
    send(CHM_SETSTYLE, 0, CHS_GRID);
    EXPECT_TRUE(GetUpdateRect(window, &pending, FALSE));
    EXPECT_EQ(pending.right, 300);
    EXPECT_EQ(pending.bottom, 200);
}

TEST(chart_window_threads, windows_created_at_once_get_their_own_chart)
{
    ASSERT_EQ(InitKvChartControls(), 1);
    message_box_recorder boxes;
    std::atomic<int> mismatches { 0 };
    auto make_many = [&](int thread) {
        for (int i = 0; i < 40; ++i) {
            HWND window
                = CreateWindowExA(0, KVCHART_CLASS_NAME, "", 0, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr);
            if (!window) {
                ++mismatches;
                continue;
            }
            auto title = std::to_string(thread * 1000 + i);
            SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(title.c_str()));
            char back[16] {};
            SendMessageA(window, WM_GETTEXT, sizeof back, reinterpret_cast<LPARAM>(back));
            if (title != back || SendMessageA(window, CHM_GETSTYLE, 0, 0) != 0x1001)
                ++mismatches;
            DestroyWindow(window);
        }
    };
    std::thread first(make_many, 1), second(make_many, 2);
    first.join();
    second.join();
    EXPECT_EQ(mismatches.load(), 0);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(chart_window, dense_ranges_paint_the_axis_and_the_true_top_number)
{
    // Millions of steps on a plot of about a hundred rows: the ticks share rows. Each chart is
    // compared with the same top of the range reached in one or two steps, whose last tick ends
    // the axis: the top number and the band above the next number agree, and the value axis
    // stands in both.
    struct dense_case {
        const char* name;
        std::uint32_t kind;
        value_range dense, sparse;
        int point;
    };
    const dense_case cases[] = {
        { "a million steps", CHS_BAR, { 0, 1000000, 1 }, { 0, 1000000, 1000000 }, 500000 },
        { "two billion steps", CHS_BAR, { 0, 2000000000, 1 }, { 0, 2000000000, 2000000000 }, 7 },
        { "two billion steps in 3D", CHS_BAR_3D, { 0, 2000000000, 1 }, { 0, 2000000000, 2000000000 }, 7 },
        { "every int, centred", CHS_BAR, { INT_MIN, INT_MAX, 1 }, { -INT_MAX, INT_MAX, INT_MAX }, -5 },
        { "every int in 3D", CHS_BAR_3D, { INT_MIN, INT_MAX, 1 }, { 0, INT_MAX, INT_MAX }, 7 },
    };
    auto paint = [&](const dense_case& c, value_range range) {
        send(CHM_SETSTYLE, CHS_KIND_MASK, c.kind);
        send(CHM_CLEAR);
        send(CHM_SETRANGE, 0, &range);
        add_point(add_series("s"), 0, c.point);
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
        return window_image(window);
    };
    constexpr std::uint32_t black = 0xFF000000;
    constexpr int mid_row = 50, top_band = 20; // the top number hangs from row 5 (1 in 3D) on
    for (auto const& c : cases) {
        auto dense = paint(c, c.dense);
        auto sparse = paint(c, c.sparse);
        ASSERT_TRUE(errors().empty()) << c.name;
        int axis_x = 0;
        while (axis_x < sparse.width && sparse.at(axis_x, mid_row) != black)
            ++axis_x;
        ASSERT_LT(axis_x, sparse.width / 2) << c.name;
        // Along the plot the value axis is black, but where a 3D wall line leaves it.
        int axis_rows = 0;
        for (int y = 30; y < 130; ++y)
            axis_rows += dense.at(axis_x, y) == black;
        EXPECT_GE(axis_rows, 90) << c.name;
        int differing = 0;
        for (int y = 0; y < top_band; ++y)
            for (int x = 0; x < axis_x - 4; ++x)
                differing += dense.at(x, y) != sparse.at(x, y);
        EXPECT_EQ(differing, 0) << c.name;
        // The number is there at all: the band holds dark text pixels.
        int dark = 0;
        for (int y = 0; y < top_band; ++y)
            for (int x = 0; x < axis_x - 4; ++x)
                dark += near_color(dense.at(x, y), black, 96);
        EXPECT_GT(dark, 20) << c.name;
    }
}

TEST_F(chart_window, values_far_beyond_the_range_draw_as_any_value_beyond_it)
{
    // A value times the scale can lie far outside int: a billion units on a range of two
    // steps. Such a bar is cut (or runs off the plot) exactly as one a few hundred units
    // beyond the range; it does not come out short, or wrapped to the other side, and a
    // column of thousands of such segments does not wrap either.
    struct beyond_case {
        const char* name;
        std::uint32_t kind;
        value_range range;
        int within, beyond, far; // inside the range, just beyond it, far beyond it
        int count; // x keys with that value
    };
    const beyond_case cases[] = {
        { "flat bars", CHS_BAR, { 0, 2, 1 }, 1, 1000, 1999999999, 1 },
        { "3D bars", CHS_BAR_3D, { 0, 2, 1 }, 1, 1000, INT_MAX, 1 },
        { "stacked columns", CHS_STACKED_BAR, { 0, 2, 1 }, 1, 1000, 1999999999, 2 },
        { "3D stacked columns", CHS_STACKED_BAR_3D, { 0, 2, 1 }, 1, 1000, 2000000000, 2 },
        { "stacked columns of 3000 segments", CHS_STACKED_BAR, { 0, 2, 1 }, 1, 1000, INT_MAX, 3000 },
        { "flat bars below a centred axis", CHS_BAR, { -2, 2, 1 }, -1, -1000, INT_MIN, 1 },
        { "flat bars above a centred axis", CHS_BAR, { -2, 2, 1 }, 1, 1000, INT_MAX, 1 },
    };
    constexpr std::uint32_t bar_color = 0xFFC03020;
    auto paint = [&](const beyond_case& c, int value) {
        send(CHM_SETSTYLE, CHS_KIND_MASK, c.kind);
        send(CHM_CLEAR);
        send(CHM_SETRANGE, 0, &c.range);
        x_label_info label { XLF_COLOR, 0, bar_color, nullptr, 0 };
        send(CHM_SETXLABEL, 0, &label);
        for (const char* name : { "s", "t" }) {
            auto s = add_series(name);
            for (int x = 0; x < c.count; ++x)
                add_point(s, x, value);
        }
        add_point(add_series("u"), 0, c.range.min < 0 ? -1 : 1); // keeps a centred axis centred
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
        return window_image(window);
    };
    auto bar_pixels = [&](const test_image& image) {
        int count = 0;
        for (auto pixel : image.pixels)
            count += pixel == bar_color;
        return count;
    };
    for (auto const& c : cases) {
        auto within = paint(c, c.within), beyond = paint(c, c.beyond), far = paint(c, c.far);
        ASSERT_TRUE(errors().empty()) << c.name;
        EXPECT_GT(bar_pixels(beyond), bar_pixels(within)) << c.name << ": a value beyond the range reaches further";
        auto difference = compare_images(far, beyond);
        EXPECT_TRUE(difference.within({ 0, 0 })) << c.name << ": " << difference.write_evidence("beyond_range");
    }
}

TEST_F(chart_window, a_title_too_long_to_show_is_left_out_however_long)
{
    // A title wider than the chart even at 8 points is not drawn and takes no room. At a
    // million characters it is hundreds of times wider than the text engine's coordinates
    // reach; it must not come out wrapped over the top of the chart.
    add_point(add_series("s"), 0, 5);
    auto paint = [&](const std::string& title) {
        send(WM_SETTEXT, 0, title.c_str());
        UpdateWindow(window);
        return window_image(window);
    };
    auto untitled = paint("");
    for (std::size_t length : { 100, 1000000 }) {
        auto titled = paint(std::string(length, 'W'));
        auto difference = compare_images(titled, untitled);
        EXPECT_TRUE(difference.within({ 0, 0 })) << length << ": " << difference.write_evidence("long_title");
    }
    ASSERT_TRUE(errors().empty());
}

TEST_F(chart_window, font_sizes_outside_1_to_400_points_are_refused_and_the_fonts_stay)
{
    send(WM_SETTEXT, 0, "Fonts");
    add_point(add_series("named"), 0, 60);
    send(CHM_SETSTYLE, 0, CHS_LEGEND_VALUE);
    auto paint = [&] {
        InvalidateRect(window, nullptr, TRUE);
        UpdateWindow(window);
        return window_image(window);
    };
    auto before = paint();
    ASSERT_TRUE(errors().empty());
    struct font_case {
        UINT message;
        WPARAM wparam;
        LPARAM lparam;
        const char* error;
    };
    const font_case cases[] = {
        { CHM_SETLABELFONTS, 0, -5, "font size -5 is outside 1 to 400 points" },
        { CHM_SETLABELFONTS, 0, 401, "font size 401 is outside 1 to 400 points" },
        { CHM_SETLABELFONTS, 0xFFFFFFFF, 0, "font size 4294967295 is outside 1 to 400 points" },
        { CHM_SETLABELFONTS, 20, INT_MIN, "font size -2147483648 is outside 1 to 400 points" },
        { CHM_SETLABELFONTS, 100000, 20, "font size 100000 is outside 1 to 400 points" },
        { CHM_SETLEGENDFONT, 0x80000000, 0, "font size 2147483648 is outside 1 to 400 points" },
        { CHM_SETLEGENDFONT, 1000, 0, "font size 1000 is outside 1 to 400 points" },
    };
    for (auto const& c : cases) {
        EXPECT_EQ(send(c.message, c.wparam, c.lparam), 0) << c.error;
        EXPECT_EQ(errors(), texts { c.error });
        auto after = paint();
        EXPECT_EQ(compare_images(after, before).differing_pixels, 0) << c.error;
    }
    // The ends of the range are taken and change the picture.
    send(CHM_SETLABELFONTS, 400, 1);
    send(CHM_SETLEGENDFONT, 1);
    EXPECT_TRUE(errors().empty());
    EXPECT_NE(compare_images(paint(), before).differing_pixels, 0);
}
