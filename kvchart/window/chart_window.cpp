// The window class "KvCtls_Chart": registration, the hand-over of a new chart object to its
// window, and the main window procedure that routes messages to the chart.
#include <dlfcn.h>

#include <mutex>
#include <string>

#include "common/debug_stream.h"
#include "common/win32_error.h"
#include "kvchart/kvchart.h"
#include "window/chart.h"

namespace {

// Serialises the class registration and the hand-over of a new chart from the first-message
// procedure to the attach procedure: entered before the object goes into the slot, left when
// the attach procedure takes it out.
std::mutex& creation_lock()
{
    static std::mutex lock;
    return lock;
}

chart_t* creation_slot = nullptr;
ATOM class_atom = 0;

// The base address of the shared object holding this code, found once by asking dladdr about one
// of its own functions; it becomes the class's instance handle.
HINSTANCE module_handle()
{
    static HINSTANCE handle = [] {
        Dl_info info {};
        dladdr(reinterpret_cast<void*>(&module_handle), &info);
        return static_cast<HINSTANCE>(info.dli_fbase);
    }();
    return handle;
}

// Returns -1 to every message, so a window whose chart could not be set up fails its creation and
// ignores whatever arrives later.
LRESULT failed_proc(HWND, UINT, WPARAM, LPARAM)
{
    return -1;
}

LRESULT main_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The user data is null until attach_proc stores the chart and again after WM_NCDESTROY, so
    // those messages go to DefWindowProcA.
    auto chart = reinterpret_cast<chart_t*>(GetWindowLongPtrA(window, GWLP_USERDATA));
    if (!chart)
        return DefWindowProcA(window, message, wparam, lparam);
    LRESULT result = 0;
    bool handled = false;
    try {
        handled = chart->handle(message, wparam, lparam, result);
    } catch (const std::exception& error) {
        // A handler that throws counts as handled. The result stays at whatever handle set before
        // the throw, 0 if nothing.
        handled = true;
        MessageBoxA(window, error.what(), "Unexpected Error", MB_ICONERROR);
    }
    if (!handled)
        result = CallWindowProcA(chart->default_proc, window, message, wparam, lparam);
    // The chart is deleted only after the default procedure has seen WM_NCDESTROY, and the user
    // data is cleared first so that no later message reaches the freed object.
    if (message == WM_NCDESTROY) {
        chart->window = nullptr;
        SetWindowLongPtrA(window, GWLP_USERDATA, 0);
        delete chart;
    }
    return result;
}

LRESULT attach_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    // The slot is read and emptied while first_message_proc still holds the creation lock on this
    // thread.
    chart_t* chart = creation_slot;
    creation_slot = nullptr;
    if (!chart) {
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&failed_proc));
        return -1;
    }
    // Unlocks the lock taken in first_message_proc, so the slot is guarded exactly while it holds
    // a chart.
    creation_lock().unlock();
    chart->window = window;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(chart));
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&main_proc));
    LRESULT result = main_proc(window, message, wparam, lparam);
    // A procedure installed meanwhile becomes the chart's default procedure.
    if (IsWindow(window) && GetWindowLongPtrA(window, GWLP_WNDPROC) != reinterpret_cast<LONG_PTR>(&main_proc)) {
        // Whatever procedure was installed while the first message ran is moved behind main_proc
        // as the chart's default procedure.
        auto replaced = SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&main_proc));
        if (auto still = reinterpret_cast<chart_t*>(GetWindowLongPtrA(window, GWLP_USERDATA)))
            still->default_proc = reinterpret_cast<WNDPROC>(replaced);
    }
    return result;
}

bool register_class();

LRESULT first_message_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    chart_t* chart = nullptr;
    try {
        chart = new chart_t;
    } catch (const std::exception&) {
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&failed_proc));
        return -1;
    }
    // Called before taking the lock because register_class locks the same non-recursive mutex
    // itself.
    register_class();
    creation_lock().lock();
    creation_slot = chart;
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&attach_proc));
    return attach_proc(window, message, wparam, lparam);
}

bool register_class()
{
    // Registration happens under the lock, so concurrent callers register the class once; if
    // registration fails, class_atom stays 0 and the next call tries again.
    std::lock_guard guard(creation_lock());
    if (class_atom)
        return true;
    auto instance = module_handle();
    WNDCLASSEXA wc {};
    wc.cbSize = sizeof wc;
    wc.style = CS_GLOBALCLASS;
    wc.lpfnWndProc = &first_message_proc;
    wc.hInstance = instance;
    wc.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    if (!wc.hIcon)
        wc.hIcon = LoadIconA(instance, IDI_APPLICATION);
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    if (!wc.hCursor)
        wc.hCursor = LoadCursorA(instance, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOW + 1));
    wc.lpszClassName = KVCHART_CLASS_NAME;
    class_atom = RegisterClassExA(&wc);
    if (!class_atom) {
        std::string text = win32_error(static_cast<LONG>(GetLastError())).what();
        OutputDebugStringA((text + "\n").c_str());
        return false;
    }
    return true;
}

} // namespace

extern "C" int InitKvChartControls()
{
    // Returns 1 when the class is registered now or was already, 0 when registration failed.
    return register_class() ? 1 : 0;
}
