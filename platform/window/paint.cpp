// Invalidation and painting, device contexts, bitmaps, brushes and block transfers. A window
// context draws on the window's surface; a memory context on the bitmap selected into it.
#include <algorithm>
#include <array>

#include "gfx/cairo_ptr.h"
#include "window/gdi_objects.h"
#include "window/window_state.h"

namespace {

// Region kinds GetClipBox returns: an empty box or a single rectangle.
constexpr int null_region = 1;
constexpr int simple_region = 2;

using platform_detail::set_last_error;

// A window counts as live when window_surface gives it a surface, which it does only for
// registered windows.
HWND live(HWND window)
{
    if (!platform_detail::window_surface(window))
        return nullptr;
    return window;
}

bool is_empty(const RECT& r)
{
    return r.right <= r.left || r.bottom <= r.top;
}

// Overlap of two rectangles; no overlap collapses to the zero rectangle, so {0,0,10,10} and
// {20,0,30,10} give {0,0,0,0} rather than an inverted box.
RECT intersect(const RECT& a, const RECT& b)
{
    RECT r { std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
        std::min(a.bottom, b.bottom) };
    if (is_empty(r))
        r = RECT { 0, 0, 0, 0 };
    return r;
}

RECT client_of(HWND window)
{
    // Client coordinates always start at 0,0, so the client rectangle is just the stored size.
    return RECT { 0, 0, window->width, window->height };
}

// Device extent of what a context draws on, clipped to its clip box.
RECT device_clip(HDC dc)
{
    // A context whose target is gone gets an empty extent, so anything drawn through it is clipped
    // away.
    auto surface = dc->target();
    RECT extent { 0, 0, 0, 0 };
    if (surface)
        extent = RECT { 0, 0, cairo_image_surface_get_width(surface), cairo_image_surface_get_height(surface) };
    return dc->has_clip ? intersect(extent, dc->clip) : extent;
}

// The 1 × 1 bitmap a new memory context starts with, as on the original system.
HGDIOBJ stock_bitmap()
{
    // Built once on first use and marked stock, so DeleteObject never frees it and every memory
    // context can share it.
    static HGDIOBJ__ bitmap { HGDIOBJ__::bitmap, cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1), 0, true };
    return &bitmap;
}

COLORREF system_color(int index)
{
    // COLORREF values with red in the low byte; any index not listed, including ones out of range,
    // gets 0xC0C0C0.
    switch (index) {
    case COLOR_WINDOW:
        return 0xFFFFFF;
    case COLOR_WINDOWTEXT:
        return 0x000000;
    case COLOR_BTNFACE:
        return 0xF0F0F0;
    default:
        return 0xC0C0C0;
    }
}

void notify_invalidated(HWND window)
{
    // Runs on every InvalidateRect of a live window, even when the area was empty and only the
    // erase flag changed.
    if (window->invalidate_hook)
        window->invalidate_hook(window, window->invalidate_context);
}

} // namespace

cairo_surface_t* HDC__::target() const
{
    // A context can outlive its window: then it has nothing to draw on.
    if (window)
        return platform_detail::window_surface(window);
    return bitmap ? bitmap->surface : nullptr;
}

extern "C" {

BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase)
{
    if (!live(window))
        return FALSE;
    // A null rect stands for the whole client area; any rect is clipped to the client first.
    RECT area = intersect(rect ? *rect : client_of(window), client_of(window));
    if (!is_empty(area)) {
        // The update region is one bounding box: {0,0,10,10} followed by {20,20,30,30} gives
        // {0,0,30,30}.
        if (window->update_empty)
            window->update = area;
        else
            window->update = RECT { std::min(window->update.left, area.left), std::min(window->update.top, area.top),
                std::max(window->update.right, area.right), std::max(window->update.bottom, area.bottom) };
        window->update_empty = false;
    }
    // The erase request stays set until BeginPaint or a full ValidateRect clears it.
    if (erase)
        window->erase = true;
    notify_invalidated(window);
    return TRUE;
}

BOOL ValidateRect(HWND window, const RECT* rect)
{
    if (!live(window))
        return FALSE;
    // The region is kept as one rectangle, so only a cover of the whole box empties it.
    if (!rect
        || (rect->left <= window->update.left && rect->top <= window->update.top && rect->right >= window->update.right
            && rect->bottom >= window->update.bottom)) {
        window->update_empty = true;
        window->erase = false;
    }
    // Succeeds even when a partial rect left the box and the erase flag unchanged.
    return TRUE;
}

BOOL GetUpdateRect(HWND window, RECT* rect, BOOL)
{
    if (!live(window))
        return FALSE;
    if (rect)
        *rect = window->update_empty ? RECT { 0, 0, 0, 0 } : window->update;
    // The result says whether anything is pending; an empty region reads back as the zero
    // rectangle.
    return window->update_empty ? FALSE : TRUE;
}

BOOL UpdateWindow(HWND window)
{
    if (!live(window))
        return FALSE;
    if (!window->update_empty)
        SendMessageA(window, WM_PAINT, 0, 0);
    return TRUE;
}

HDC BeginPaint(HWND window, PAINTSTRUCT* paint)
{
    if (!live(window) || !paint) {
        set_last_error(window ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    auto dc = new HDC__;
    dc->window = window;
    // The context is clipped to the pending update box; each BeginPaint allocates a new context
    // that EndPaint frees.
    dc->clip = window->update_empty ? RECT { 0, 0, 0, 0 } : intersect(window->update, client_of(window));
    dc->has_clip = true;
    bool erase = window->erase;
    // The region is cleared before painting, so invalidations made while painting start a new box.
    window->update_empty = true;
    window->erase = false;
    *paint = PAINTSTRUCT {};
    paint->hdc = dc;
    paint->rcPaint = dc->clip;
    paint->fErase = FALSE;
    if (erase)
        paint->fErase = SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0) ? FALSE : TRUE;
    return dc;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* paint)
{
    if (!paint || !paint->hdc)
        return FALSE;
    // The window argument is not used; after this paint->hdc must not be used again.
    delete paint->hdc;
    return TRUE;
}

HDC GetDC(HWND window)
{
    if (!live(window))
        return nullptr;
    auto dc = new HDC__;
    dc->window = window;
    return dc;
}

int ReleaseDC(HWND, HDC dc)
{
    // Memory contexts are refused here with 0; they belong to DeleteDC.
    if (!dc || dc->bitmap)
        return 0;
    delete dc;
    return 1;
}

HDC CreateCompatibleDC(HDC)
{
    auto dc = new HDC__;
    // A new memory context draws on the shared 1×1 stock bitmap until SelectObject puts another
    // one in; the argument context is not used.
    dc->bitmap = stock_bitmap();
    return dc;
}

BOOL DeleteDC(HDC dc)
{
    if (!dc)
        return FALSE;
    delete dc;
    return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC, int width, int height)
{
    // A zero width or height passes this check.
    if (width < 0 || height < 0) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    cairo_surface_ptr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    // cairo reports a failed allocation through the surface's status, not through a null pointer.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        set_last_error(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* bitmap = new HGDIOBJ__ { HGDIOBJ__::bitmap, surface.get(), 0, false };
    // Released only after the new succeeded, so a throwing allocation leaves the surface to the
    // smart pointer to destroy.
    surface.release(); // the bitmap object owns it now
    return bitmap;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object)
{
    if (!dc || !object)
        return nullptr;
    if (object->kind != HGDIOBJ__::bitmap)
        return GetSysColorBrush(COLOR_WINDOW); // brushes do not take part in drawing here
    if (!dc->bitmap)
        return nullptr; // only memory contexts take bitmaps
    // The previous bitmap is returned so the caller can put it back; the context owns none of its
    // bitmaps, and DeleteDC frees only the context.
    auto previous = dc->bitmap;
    dc->bitmap = object;
    return previous;
}

BOOL DeleteObject(HGDIOBJ object)
{
    if (!object)
        return FALSE;
    // Stock objects live in static storage, so deleting one reports success and frees nothing.
    if (object->stock)
        return TRUE;
    if (object->surface)
        cairo_surface_destroy(object->surface);
    delete object;
    return TRUE;
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    return new HGDIOBJ__ { HGDIOBJ__::brush, nullptr, color, false };
}

DWORD GetSysColor(int index)
{
    return system_color(index);
}

HBRUSH GetSysColorBrush(int index)
{
    // One stock brush per index 0 to 30, built once on first call; GetSysColorBrush hands out
    // pointers into this array.
    static std::array<HGDIOBJ__, 31> brushes = [] {
        std::array<HGDIOBJ__, 31> all {};
        for (int i = 0; i < 31; ++i)
            all[i] = HGDIOBJ__ { HGDIOBJ__::brush, nullptr, system_color(i), true };
        return all;
    }();
    if (index < 0 || index >= 31)
        return nullptr;
    return &brushes[index];
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush)
{
    // Only brushes are accepted, and a context without a target returns 0 instead of drawing.
    if (!dc || !rect || !brush || brush->kind != HGDIOBJ__::brush || !dc->target())
        return 0;
    // Logical to device is a subtraction of the origin: with origin (10,5), logical (10,5) is
    // device (0,0).
    RECT device { rect->left - dc->origin.x, rect->top - dc->origin.y, rect->right - dc->origin.x,
        rect->bottom - dc->origin.y };
    device = intersect(device, device_clip(dc));
    if (is_empty(device))
        return 1;
    cairo_ptr cr(cairo_create(dc->target()));
    // COLORREF has red in the low byte, then green, then blue, so 0x0000FF fills pure red.
    cairo_set_source_rgb(cr.get(), (brush->color & 0xFF) / 255.0, ((brush->color >> 8) & 0xFF) / 255.0,
        ((brush->color >> 16) & 0xFF) / 255.0);
    // SOURCE replaces the pixels, alpha included, instead of blending over them.
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_rectangle(cr.get(), device.left, device.top, device.right - device.left, device.bottom - device.top);
    cairo_fill(cr.get());
    return 1;
}

int GetClipBox(HDC dc, RECT* rect)
{
    if (!dc || !rect)
        return 0;
    // The device clip box is turned back into logical coordinates by adding the origin.
    RECT box = device_clip(dc);
    *rect
        = RECT { box.left + dc->origin.x, box.top + dc->origin.y, box.right + dc->origin.x, box.bottom + dc->origin.y };
    return is_empty(box) ? null_region : simple_region;
}

BOOL LPtoDP(HDC dc, POINT* points, int count)
{
    if (!dc || (!points && count > 0))
        return FALSE;
    for (int i = 0; i < count; ++i)
        points[i] = POINT { points[i].x - dc->origin.x, points[i].y - dc->origin.y };
    return TRUE;
}

BOOL DPtoLP(HDC dc, POINT* points, int count)
{
    if (!dc || (!points && count > 0))
        return FALSE;
    for (int i = 0; i < count; ++i)
        points[i] = POINT { points[i].x + dc->origin.x, points[i].y + dc->origin.y };
    return TRUE;
}

BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous)
{
    if (!dc) {
        set_last_error(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (previous)
        *previous = dc->origin;
    dc->origin = POINT { x, y };
    return TRUE;
}

BOOL GetWindowOrgEx(HDC dc, POINT* origin)
{
    if (!dc || !origin)
        return FALSE;
    *origin = dc->origin;
    return TRUE;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y, DWORD rop)
{
    // SRCCOPY is the only raster operation; any other fails with ERROR_INVALID_PARAMETER.
    if (!dest || !source || rop != SRCCOPY || !dest->target() || !source->target()) {
        set_last_error(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    int dx = x - dest->origin.x, dy = y - dest->origin.y;
    int sx = source_x - source->origin.x, sy = source_y - source->origin.y;
    // Only the destination's clip and extent limit the copied area.
    RECT area = intersect(RECT { dx, dy, dx + width, dy + height }, device_clip(dest));
    if (is_empty(area))
        return TRUE;
    // Pending drawing on the source is completed before its pixels are read.
    cairo_surface_flush(source->target());
    {
        cairo_ptr cr(cairo_create(dest->target()));
        cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
        // The source is placed at dx - sx so that source point (sx, sy) lands on (dx, dy): copying
        // from (5,5) to (0,0) shifts the source by (-5,-5).
        cairo_set_source_surface(cr.get(), source->target(), dx - sx, dy - sy);
        cairo_rectangle(cr.get(), area.left, area.top, area.right - area.left, area.bottom - area.top);
        cairo_fill(cr.get());
    }
    cairo_surface_mark_dirty(dest->target());
    return TRUE;
}

COLORREF GetPixel(HDC dc, int x, int y)
{
    // Returned when there is no target or the point lies outside the surface.
    constexpr COLORREF invalid = 0xFFFFFFFF;
    if (!dc || !dc->target())
        return invalid;
    auto surface = dc->target();
    int px = x - dc->origin.x, py = y - dc->origin.y;
    if (px < 0 || py < 0 || px >= cairo_image_surface_get_width(surface)
        || py >= cairo_image_surface_get_height(surface))
        return invalid;
    cairo_surface_flush(surface);
    auto row = cairo_image_surface_get_data(surface) + py * cairo_image_surface_get_stride(surface);
    auto value = reinterpret_cast<const std::uint32_t*>(row)[px];
    // ARGB32 keeps blue in the low byte, so red and blue are swapped and alpha dropped: a pixel
    // 0xFF102030 gives 0x302010.
    return ((value >> 16) & 0xFF) | (value & 0xFF00) | ((value & 0xFF) << 16);
}
}
