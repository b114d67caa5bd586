// The chart viewer's description file: read the size, send every instruction to a chart window,
// then paint it. Errors are expected; a crash, a hang or undefined behaviour is not.
#include <algorithm>
#include <string>

#include "chart_file.h"
#include "fuzz_support.h"
#include "kvchart/kvchart.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::set_up();
    if (InitKvChartControls() != 1)
        fuzz::fail("cannot register the chart control");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    chart_description description;
    description.text.assign(reinterpret_cast<const char*>(data), size);
    try {
        read_size(description);
    } catch (const std::exception&) {
        return 0;
    }
    // The size line is read as the viewer reads it; the window stays small so that each run is
    // quick (a large window only paints more of the same pixels).
    int width = std::clamp(description.width, 0, 400), height = std::clamp(description.height, 0, 300);
    HWND chart = CreateWindowExA(0, KVCHART_CLASS_NAME, "", 0, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    if (!chart)
        fuzz::fail("cannot create a chart window");
    try {
        apply_chart(description, chart);
    } catch (const std::exception&) {
        // What was sent before the bad line stays and is painted.
    }
    InvalidateRect(chart, nullptr, TRUE);
    UpdateWindow(chart);
    DestroyWindow(chart);
    return 0;
}
