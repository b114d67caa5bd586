/*
 * Wraps one window of the chart control for the length of this object's life. The constructor
 * starts the control and creates the window, and the destructor destroys it. Everything else sends
 * SendMessageA messages whose lparam points at structures on the caller's stack; SendMessage
 * handles the message before it returns, so those structures only need to live for the call.
 */
#include "report/chart_window.h"

#include <algorithm>
#include <limits>

#include "platform/com_error.h"

namespace logparser {

namespace {

// The window's own size never matters: pictures are saved at the size they ask for.
constexpr int window_width_px = 640;
constexpr int window_height_px = 360;

} // namespace

chart_window::chart_window()
{
    if (!InitKvChartControls())
        throw com_error(E_FAIL, "the chart control cannot be started");
    // With style 0 and no parent the window is never shown, and its size does not matter.
    window = CreateWindowExA(
        0, KVCHART_CLASS_NAME, "", 0, 0, 0, window_width_px, window_height_px, nullptr, nullptr, nullptr, nullptr);
    if (!window)
        throw com_error(E_FAIL, "the chart window cannot be created");
}

chart_window::~chart_window()
{
    DestroyWindow(window);
}

LRESULT chart_window::send(UINT message, WPARAM wparam, const void* lparam)
{
    return SendMessageA(window, message, wparam, reinterpret_cast<LPARAM>(lparam));
}

LRESULT chart_window::send(UINT message, WPARAM wparam, std::uintptr_t lparam)
{
    return SendMessageA(window, message, wparam, static_cast<LPARAM>(lparam));
}

std::uint32_t chart_window::add_series(const std::string& name)
{
    // After the send, add holds the handle the control gave the new series; that handle is kept in
    // series_handles and returned.
    series_add add { 0, 0, name.c_str() };
    send(CHM_ADDSERIES, 0, &add);
    series_handles.push_back(add.handle);
    return add.handle;
}

void chart_window::add_point(std::uint32_t series, int x, std::uint64_t value)
{
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    // For example, a value of 5,000,000,000 is plotted as 2,147,483,647.
    point_info point { series, x, static_cast<std::int32_t>(std::min(value, largest)) };
    send(CHM_ADDPOINT, 0, &point);
}

void chart_window::set_x_label(int x, std::uint32_t color, const std::string& text)
{
    // The structure takes a non-const char pointer, hence the const_cast; text only has to outlive
    // the synchronous send.
    x_label_info info { XLF_COLOR | XLF_TEXT, x, color, const_cast<char*>(text.c_str()), 0 };
    send(CHM_SETXLABEL, 0, &info);
}

} // namespace logparser
