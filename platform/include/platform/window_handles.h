// Owners for the handles of windows and drawing: each gives its handle back when it goes, so an
// early return or an exception never leaves a window, a device context or a GDI object behind.
#pragma once

#include <memory>
#include <utility>

#include "win32/window.h"

struct window_destroy {
    void operator()(HWND window) const noexcept { DestroyWindow(window); }
};
// A window this code created and destroys.
using window_ptr = std::unique_ptr<HWND__, window_destroy>;

struct memory_dc_delete {
    void operator()(HDC dc) const noexcept { DeleteDC(dc); }
};
// A memory device context from CreateCompatibleDC.
using memory_dc_ptr = std::unique_ptr<HDC__, memory_dc_delete>;

struct gdi_object_delete {
    void operator()(HGDIOBJ object) const noexcept { DeleteObject(object); }
};
// A bitmap or brush this code made.
using gdi_object_ptr = std::unique_ptr<HGDIOBJ__, gdi_object_delete>;

// The device context of a window from GetDC, released when this ends.
class window_dc_t {
public:
    explicit window_dc_t(HWND window) noexcept : window(window), dc(GetDC(window)) { }
    ~window_dc_t()
    {
        if (dc)
            ReleaseDC(window, dc);
    }
    window_dc_t(const window_dc_t&) = delete;
    window_dc_t& operator=(const window_dc_t&) = delete;

    HDC get() const noexcept { return dc; }

private:
    HWND window { nullptr };
    HDC dc { nullptr };
};

// An object selected into a device context; the one it replaced goes back when this ends, so
// the object can be deleted afterwards.
class selection_t {
public:
    selection_t(HDC dc, HGDIOBJ object) noexcept : dc(dc), previous(SelectObject(dc, object)) { }
    ~selection_t()
    {
        if (previous)
            SelectObject(dc, previous);
    }
    selection_t(const selection_t&) = delete;
    selection_t& operator=(const selection_t&) = delete;

    // Whether the object was selected.
    explicit operator bool() const noexcept { return previous != nullptr; }

private:
    HDC dc { nullptr };
    HGDIOBJ previous { nullptr };
};
