// The chart control's public interface: the one export, the window class name, the messages,
// their structures and the style bits. A program calls InitKvChartControls once, creates
// windows of the class "KvCtls_Chart" and drives them with these messages. Text is narrow
// (UTF-8); colours are 0xAARRGGBB unless a message says otherwise. A failing message shows its
// reason in an "Unexpected Error" message box and returns 0.
#pragma once

#include <cstdint>

#include "platform/window.h"

#define KVCHART_CLASS_NAME "KvCtls_Chart"

extern "C" {
// Registers the window class once per process. Returns 1 when the class is registered (now or
// by an earlier call), 0 when the registration failed (the reason goes to the debug output; a
// later call tries again).
__attribute__((visibility("default"))) int InitKvChartControls();
}

// Messages (wParam, lParam; result 0 unless noted).
constexpr UINT CHM_SETSTYLE = WM_USER + 1; // mask, bits; see the style bits below
constexpr UINT CHM_GETSTYLE = WM_USER + 2; // -, -; result: the style word
constexpr UINT CHM_SETLABELFONTS = WM_USER + 3; // category label points (0 keeps), value label points (0 keeps)
constexpr UINT CHM_SETLEGENDFONT = WM_USER + 4; // legend points (0 keeps), -
constexpr UINT CHM_SETCAPTION = WM_USER + 5; // nonzero: value axis, 0: category axis; text
constexpr UINT CHM_SETRANGE = WM_USER + 8; // -, value_range*
constexpr UINT CHM_ADDSERIES = WM_USER + 9; // -, series_add* (handle written back)
constexpr UINT CHM_REMOVESERIES = WM_USER + 10; // series handle, -
constexpr UINT CHM_SETSERIES = WM_USER + 12; // -, series_info*
constexpr UINT CHM_GETSERIES = WM_USER + 13; // -, series_info*; result -2 when the buffer is too small
constexpr UINT CHM_SETXLABEL = WM_USER + 14; // -, x_label_info*
constexpr UINT CHM_GETXLABEL = WM_USER + 15; // -, x_label_info*
constexpr UINT CHM_REMOVEXLABEL = WM_USER + 16; // x, -
constexpr UINT CHM_CLEAR = WM_USER + 17; // -, -
constexpr UINT CHM_ADDPOINT = WM_USER + 18; // -, point_info*
constexpr UINT CHM_GETPOINT = WM_USER + 19; // -, point_info* (value written back)
constexpr UINT CHM_GETPOINTCOUNT = WM_USER + 20; // series handle, -; result: its point count
constexpr UINT CHM_SAVEIMAGE = WM_USER + 21; // chart_image_size*, file name (.png, .gif, .jpg, .jpeg)

// Style word: the low byte is the graph kind, the other bits are options.
constexpr std::uint32_t CHS_KIND_MASK = 0x000000FF;
constexpr std::uint32_t CHS_BAR = 0x01;
constexpr std::uint32_t CHS_PIE = 0x03;
constexpr std::uint32_t CHS_STACKED_BAR = 0x11;
constexpr std::uint32_t CHS_3D = 0x80;
constexpr std::uint32_t CHS_BAR_3D = 0x81;
constexpr std::uint32_t CHS_PIE_3D = 0x83;
constexpr std::uint32_t CHS_STACKED_BAR_3D = 0x91;
constexpr std::uint32_t CHS_GRID = 0x00000100; // grid lines at the value ticks
constexpr std::uint32_t CHS_LEGEND_LABEL = 0x00001000; // legend entries show the x label text
constexpr std::uint32_t CHS_LEGEND_VALUE = 0x00002000; // ... the value (one series only)
constexpr std::uint32_t CHS_LEGEND_PERCENT = 0x00004000; // pie legend entries show the percentage
constexpr std::uint32_t CHS_LEGEND = 0x00008000; // legend on, nothing else
constexpr std::uint32_t CHS_LEGEND_MASK = 0x0000F000; // any of these draws the legend
constexpr std::uint32_t CHS_CALLOUT_PERCENT = 0x00010000; // pie callouts show the percentage
constexpr std::uint32_t CHS_CALLOUT_LABEL = 0x00020000; // pie callouts show the x label text

// Structures, in this platform's natural layout.
struct value_range {
    std::int32_t min;
    std::int32_t max;
    std::int32_t step;
};

struct series_add {
    std::int32_t reserved; // not read
    std::uint32_t handle; // out
    const char* name; // in
};

constexpr std::uint32_t SIF_TEXT = 0x1;

struct series_info {
    std::uint32_t mask; // SIF_TEXT: the text is meant
    std::uint32_t handle;
    char* text; // text (set) or buffer (get)
    std::int32_t size; // get: buffer bytes in; text length out, or the size needed
};

constexpr std::uint32_t XLF_COLOR = 0x1;
constexpr std::uint32_t XLF_TEXT = 0x2;

struct x_label_info {
    std::uint32_t mask; // XLF_COLOR, XLF_TEXT
    std::int32_t x;
    std::uint32_t color; // set: 0xAARRGGBB (alpha added when 0); get: 0x00BBGGRR
    char* text; // text (set) or buffer (get)
    std::int32_t size; // get: buffer bytes in; text length out, or the size needed
};

struct point_info {
    std::uint32_t handle;
    std::int32_t x;
    std::int32_t value; // in (add), out (get)
};

struct chart_image_size {
    std::int32_t width;
    std::int32_t height;
};
