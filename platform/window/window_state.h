// What the window layer keeps for one window.
#pragma once

#include <cairo.h>
#include <string>

#include "win32/window.h"

// A registered class; it keeps its own copies of the names.
struct window_class {
    WNDCLASSEXA info {};
    std::string name;
    std::string menu_name;
    ATOM atom { 0 };
    int windows { 0 }; // live windows of the class
};

struct HWND__ {
    window_class* cls { nullptr };
    WNDPROC proc { nullptr };
    LONG_PTR user_data { 0 };
    HINSTANCE instance { nullptr };
    std::string text;
    int x { 0 }, y { 0 }, width { 0 }, height { 0 };
    cairo_surface_t* surface { nullptr }; // ARGB32, client size; the window paints into it
    RECT update { 0, 0, 0, 0 }; // bounding box of the update region
    bool update_empty { true };
    bool erase { false }; // the next BeginPaint erases the background
    bool destroying { false };
    window_invalidate_hook_t invalidate_hook { nullptr };
    void* invalidate_context { nullptr };
};
