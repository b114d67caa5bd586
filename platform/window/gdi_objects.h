// The native objects behind GDI handles, shared by the window layer and the drawing layer:
// a device context draws on the surface of its window or of the bitmap selected into it.
#pragma once

#include <cairo.h>

#include "win32/window.h"

struct HGDIOBJ__ {
    enum kind_t { bitmap, brush } kind;
    cairo_surface_t* surface { nullptr }; // bitmap: ARGB32 image surface, owned
    COLORREF color { 0 }; // brush
    bool stock { false }; // never deleted
};

struct HDC__ {
    // The surface drawn on: the window's surface, or the bitmap selected into a memory context;
    // null for a window that was destroyed meanwhile.
    cairo_surface_t* target() const;

    HWND window { nullptr }; // paint and window contexts
    HGDIOBJ bitmap { nullptr }; // memory contexts
    POINT origin { 0, 0 }; // window origin: logical = device + origin
    RECT clip { 0, 0, 0, 0 }; // device coordinates
    bool has_clip { false };
};

namespace platform_detail {
// The ARGB32 surface of a live window, or null.
cairo_surface_t* window_surface(HWND window);
void set_last_error(DWORD code);
} // namespace platform_detail
