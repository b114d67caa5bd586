// Draws a small chart through the control's messages alone and saves it as PNG, GIF and JPEG
// into the folder named on the command line. Exit code 0 when every file was written.
#include <cstdio>
#include <filesystem>
#include <string>

#include "kvchart/kvchart.h"

namespace {

// Counts both messages caught by the hook and image files that were not written.
int failures = 0;

// Each call prints its caption and text, counts a failure and answers IDOK, so no dialog waits for
// a user.
int count_failure(HWND, LPCSTR text, LPCSTR caption, UINT, void*)
{
    std::fprintf(stderr, "%s: %s\n", caption, text);
    ++failures;
    return IDOK;
}

} // namespace

int main(int argc, char** argv)
{
    std::filesystem::path folder = argc > 1 ? argv[1] : ".";
    std::filesystem::create_directories(folder);
    // Installed before the control is set up, so failures from the start on are counted.
    SetMessageBoxHook(&count_failure, nullptr, nullptr);
    if (!InitKvChartControls())
        return 1;
    HWND chart = CreateWindowExA(0, KVCHART_CLASS_NAME, "", 0, 0, 0, 480, 320, nullptr, nullptr, nullptr, nullptr);
    if (!chart)
        return 1;

    SendMessageA(chart, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Visits per weekday"));
    SendMessageA(chart, CHM_SETCAPTION, 1, reinterpret_cast<LPARAM>("Visits"));
    SendMessageA(chart, CHM_SETCAPTION, 0, reinterpret_cast<LPARAM>("Site"));
    // Values from 0 to 60 in steps of 10.
    value_range range { 0, 60, 10 };
    SendMessageA(chart, CHM_SETRANGE, 0, reinterpret_cast<LPARAM>(&range));
    SendMessageA(chart, CHM_SETSTYLE, 0, CHS_GRID);
    const char* days[] = { "Mon", "Tue", "Wed" };
    const std::uint32_t colors[] = { 0x3060C0, 0xE08020, 0x40A040 };
    for (int x = 0; x < 3; ++x) {
        // Both flags are set, so each of the x positions 0 to 2 gets a colour and a text.
        x_label_info label { XLF_COLOR | XLF_TEXT, x, colors[x], const_cast<char*>(days[x]), 0 };
        SendMessageA(chart, CHM_SETXLABEL, 0, reinterpret_cast<LPARAM>(&label));
    }
    const char* sites[] = { "www", "shop" };
    const int values[2][3] = { { 42, 35, 51 }, { 18, 27, 22 } };
    for (int s = 0; s < 2; ++s) {
        series_add add { 0, 0, sites[s] };
        SendMessageA(chart, CHM_ADDSERIES, 0, reinterpret_cast<LPARAM>(&add));
        for (int x = 0; x < 3; ++x) {
            // add.handle is read after CHM_ADDSERIES, so the points go to the series just added.
            point_info point { add.handle, x, values[s][x] };
            SendMessageA(chart, CHM_ADDPOINT, 0, reinterpret_cast<LPARAM>(&point));
        }
    }

    // The images are saved at this size rather than the window's 480 by 320.
    chart_image_size size { 640, 400 };
    for (const char* name : { "chart.png", "chart.gif", "chart.jpg" }) {
        auto path = (folder / name).string();
        SendMessageA(chart, CHM_SAVEIMAGE, reinterpret_cast<WPARAM>(&size), reinterpret_cast<LPARAM>(path.c_str()));
        // A missing or empty file counts as a failure even when no message was raised.
        if (!std::filesystem::exists(path) || std::filesystem::file_size(path) == 0) {
            std::fprintf(stderr, "not written: %s\n", path.c_str());
            ++failures;
        }
    }
    DestroyWindow(chart);
    return failures == 0 ? 0 : 1;
}
