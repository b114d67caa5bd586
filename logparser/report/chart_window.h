// A window of the chart control, made for one picture and destroyed with this object. The report
// fills it through the control's window messages only, as any program would.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kvchart/kvchart.h"

namespace logparser {

class chart_window {
public:
    // Throws com_error E_FAIL when the control cannot be started or the window cannot be made.
    chart_window();
    ~chart_window();
    chart_window(const chart_window&) = delete;
    chart_window& operator=(const chart_window&) = delete;

    LRESULT send(UINT message, WPARAM wparam, const void* lparam);
    LRESULT send(UINT message, WPARAM wparam, std::uintptr_t lparam);

    std::uint32_t add_series(const std::string& name);
    // Adds the point; values above the control's 32-bit range are cut to its largest value.
    void add_point(std::uint32_t series, int x, std::uint64_t value);
    void set_x_label(int x, std::uint32_t color, const std::string& text);

    HWND handle() const { return window; }
    // The handles add_series gave, in order.
    const std::vector<std::uint32_t>& series() const { return series_handles; }

private:
    HWND window { nullptr };
    std::vector<std::uint32_t> series_handles;
};

} // namespace logparser
