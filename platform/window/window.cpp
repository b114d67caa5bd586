// Windows without a display: classes, windows, messages, window longs, window text, sizes.
#include "win32/window.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "gfx/cairo_ptr.h"
#include "platform/gfx.h"
#include "window/gdi_objects.h"
#include "window/window_state.h"

namespace {

// Kept per thread, so each thread sees only the codes set on it.
thread_local DWORD last_error = 0;

// Class names match without regard to case; a null name gives an empty key, which matches no class
// since empty names are never registered.
std::string class_key(LPCSTR name)
{
    std::string key = name ? name : "";
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    return key;
}

// Classes and live windows of the process. Windows are used on their own thread; the tables
// themselves are shared, so they are guarded.
struct registry_t {
    // Guards all three tables and the atom counter.
    std::mutex lock;
    std::map<std::string, window_class> classes;
    std::set<HWND> windows;
    // Atoms are handed out upward from 0xC000, one per registration, and not reused.
    ATOM next_atom { 0xC000 };
};

registry_t& registry()
{
    static registry_t instance;
    return instance;
}

bool is_live(HWND window)
{
    auto& reg = registry();
    std::lock_guard guard(reg.lock);
    return reg.windows.count(window) != 0;
}

// Looks the window up; an unknown handle sets ERROR_INVALID_WINDOW_HANDLE.
HWND live(HWND window)
{
    // A null handle sets the error as well.
    if (window && is_live(window))
        return window;
    last_error = ERROR_INVALID_WINDOW_HANDLE;
    return nullptr;
}

// The client area's pixels, or null (ERROR_INVALID_PARAMETER) for a size beyond the bitmap
// limits or ERROR_NOT_ENOUGH_MEMORY when the memory is not there. A 0 side is an empty window.
cairo_surface_t* make_surface(int width, int height)
{
    // Zero sizes skip the limit check; if only one side is zero, the other is checked with the
    // zero raised to 1, so 0×70000 is checked as 1×70000.
    if ((width > 0 || height > 0) && !gfx::bitmap_size_allowed(std::max(width, 1), std::max(height, 1))) {
        last_error = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    cairo_surface_ptr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
        last_error = ERROR_NOT_ENOUGH_MEMORY;
        return nullptr;
    }
    // The caller takes ownership of the surface.
    return surface.release();
}

void destroy_now(HWND window)
{
    // WM_DESTROY and WM_NCDESTROY are sent while the window is still registered, so handlers can
    // still use it; only then are the window and its surface freed.
    SendMessageA(window, WM_DESTROY, 0, 0);
    SendMessageA(window, WM_NCDESTROY, 0, 0);
    auto& reg = registry();
    {
        std::lock_guard guard(reg.lock);
        reg.windows.erase(window);
        // The count lets UnregisterClassA refuse a class that still has windows.
        --window->cls->windows;
    }
    cairo_surface_destroy(window->surface);
    delete window;
}

struct message_box_state {
    std::mutex lock;
    message_box_hook_t hook { nullptr };
    void* context { nullptr };
};

message_box_state& message_boxes()
{
    static message_box_state state;
    return state;
}

// Only their addresses are used, as distinct handles for the stock icon and cursor.
char stock_icon;
char stock_cursor;

} // namespace

namespace platform_detail {

void set_last_error(DWORD code)
{
    last_error = code;
}

cairo_surface_t* window_surface(HWND window)
{
    // Through live, an unknown handle also sets ERROR_INVALID_WINDOW_HANDLE.
    return live(window) ? window->surface : nullptr;
}

} // namespace platform_detail

extern "C" {

DWORD GetLastError()
{
    return last_error;
}
void SetLastError(DWORD code)
{
    last_error = code;
}

ATOM RegisterClassExA(const WNDCLASSEXA* wc)
{
    if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc) {
        last_error = ERROR_INVALID_PARAMETER;
        return 0;
    }
    auto& reg = registry();
    std::lock_guard guard(reg.lock);
    auto key = class_key(wc->lpszClassName);
    if (reg.classes.count(key)) {
        last_error = ERROR_CLASS_ALREADY_EXISTS;
        return 0;
    }
    // The class keeps its own copies of the name strings and points info at them, so the caller's
    // strings need not outlive the call.
    auto& cls = reg.classes[key];
    cls.info = *wc;
    cls.name = wc->lpszClassName;
    // A menu name up to 0xFFFF is a resource number, not a pointer, and is not kept, so
    // lpszMenuName reads back as null.
    if (wc->lpszMenuName && reinterpret_cast<ULONG_PTR>(wc->lpszMenuName) > 0xFFFF)
        cls.menu_name = wc->lpszMenuName;
    cls.info.lpszClassName = cls.name.c_str();
    cls.info.lpszMenuName = cls.menu_name.empty() ? nullptr : cls.menu_name.c_str();
    cls.atom = reg.next_atom++;
    return cls.atom;
}

BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE)
{
    auto& reg = registry();
    std::lock_guard guard(reg.lock);
    auto found = reg.classes.find(class_key(class_name));
    if (found == reg.classes.end()) {
        last_error = ERROR_CLASS_DOES_NOT_EXIST;
        return FALSE;
    }
    if (found->second.windows > 0) {
        last_error = ERROR_CLASS_HAS_WINDOWS;
        return FALSE;
    }
    reg.classes.erase(found);
    return TRUE;
}

BOOL GetClassInfoExA(HINSTANCE, LPCSTR class_name, WNDCLASSEXA* wc)
{
    auto& reg = registry();
    std::lock_guard guard(reg.lock);
    auto found = reg.classes.find(class_key(class_name));
    if (found == reg.classes.end() || !wc) {
        last_error = found == reg.classes.end() ? ERROR_CLASS_DOES_NOT_EXIST : ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    *wc = found->second.info;
    return TRUE;
}

// Only the system's stock icon and cursor exist; modules carry no resources here.
HICON LoadIconA(HINSTANCE instance, LPCSTR name)
{
    // The name is compared by pointer value, so only the predefined IDI_APPLICATION with a null
    // instance matches.
    if (!instance && name == IDI_APPLICATION)
        return &stock_icon;
    last_error = ERROR_RESOURCE_NAME_NOT_FOUND;
    return nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name)
{
    if (!instance && name == IDC_ARROW)
        return &stock_cursor;
    last_error = ERROR_RESOURCE_NAME_NOT_FOUND;
    return nullptr;
}

HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y, int width,
    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param)
{
    // Negative sizes are clamped to zero.
    width = std::max(width, 0);
    height = std::max(height, 0);
    // The surface is made before the class lookup, so its failure leaves nothing to undo.
    cairo_surface_ptr surface(make_surface(width, height));
    if (!surface)
        return nullptr;
    auto window = new HWND__;
    {
        auto& reg = registry();
        std::lock_guard guard(reg.lock);
        auto found = reg.classes.find(class_key(class_name));
        if (found == reg.classes.end()) {
            delete window;
            last_error = ERROR_CLASS_DOES_NOT_EXIST;
            return nullptr;
        }
        // std::map entries keep their address across inserts, and a class with windows cannot be
        // unregistered, so this pointer stays valid while the window lives.
        window->cls = &found->second;
        // The class procedure is copied, so replacing it through SetWindowLongPtrA affects only
        // this window.
        window->proc = found->second.info.lpfnWndProc;
        ++found->second.windows;
        reg.windows.insert(window);
    }
    window->instance = instance;
    window->x = x;
    window->y = y;
    window->width = width;
    window->height = height;
    window->surface = surface.release();

    CREATESTRUCTA create { param, instance, menu, parent, window->height, window->width, y, x, static_cast<LONG>(style),
        window_name, class_name, ex_style };
    auto create_param = reinterpret_cast<LPARAM>(&create);
    // FALSE from WM_NCCREATE aborts creation: only WM_NCDESTROY is sent, not WM_DESTROY, and the
    // window is removed by hand.
    if (!SendMessageA(window, WM_NCCREATE, 0, create_param)) {
        SendMessageA(window, WM_NCDESTROY, 0, 0);
        auto& reg = registry();
        {
            std::lock_guard guard(reg.lock);
            reg.windows.erase(window);
            --window->cls->windows;
        }
        cairo_surface_destroy(window->surface);
        delete window;
        return nullptr;
    }
    // -1 from WM_CREATE tears the window down through destroy_now, so both WM_DESTROY and
    // WM_NCDESTROY arrive.
    if (SendMessageA(window, WM_CREATE, 0, create_param) == -1) {
        destroy_now(window);
        return nullptr;
    }
    // Height goes in the high 16 bits and width in the low, so 640×480 gives 0x01E00280.
    SendMessageA(window, WM_SIZE, 0, static_cast<LPARAM>((window->height << 16) | (window->width & 0xFFFF)));
    return window;
}

BOOL DestroyWindow(HWND window)
{
    // The flag makes a DestroyWindow call made from a WM_DESTROY handler fail instead of freeing
    // the window a second time.
    if (!live(window) || window->destroying)
        return FALSE;
    window->destroying = true;
    destroy_now(window);
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    return window && is_live(window) ? TRUE : FALSE;
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (!live(window))
        return 0;
    // Messages go straight to the procedure on the calling thread; there is no queue.
    return window->proc(window, message, wparam, lparam);
}

LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    return proc ? proc(window, message, wparam, lparam) : 0;
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (!live(window))
        return 0;
    switch (message) {
    case WM_NCCREATE: {
        auto create = reinterpret_cast<const CREATESTRUCTA*>(lparam);
        // The default handler stores the initial title, which is how CreateWindowExA's window name
        // reaches GetWindowTextA.
        if (create && create->lpszName)
            window->text = create->lpszName;
        return TRUE;
    }
    case WM_SETTEXT:
        window->text = lparam ? reinterpret_cast<const char*>(lparam) : "";
        return TRUE;
    case WM_GETTEXT: {
        auto buffer = reinterpret_cast<char*>(lparam);
        if (!buffer || wparam == 0)
            return 0;
        // At most wparam - 1 characters plus a NUL: a buffer of 4 for the text "hello" gets "hel"
        // and 3 comes back.
        auto count = std::min<std::size_t>(wparam - 1, window->text.size());
        std::memcpy(buffer, window->text.data(), count);
        buffer[count] = '\0';
        return static_cast<LRESULT>(count);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(window->text.size());
    case WM_ERASEBKGND: {
        auto brush = window->cls->info.hbrBackground;
        if (!brush)
            return 0;
        auto index = reinterpret_cast<ULONG_PTR>(brush);
        // Values up to 31 are a system colour index plus one, so 1 gives GetSysColorBrush(0); 0
        // was already handled as no brush.
        if (index <= 31)
            brush = GetSysColorBrush(static_cast<int>(index) - 1);
        RECT client {};
        GetClientRect(window, &client);
        FillRect(reinterpret_cast<HDC>(wparam), &client, brush);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT paint {};
        // With no paint handler, beginning and ending a paint just clears the update region
        // without drawing.
        BeginPaint(window, &paint);
        EndPaint(window, &paint);
        return 0;
    }
    default:
        return 0;
    }
}

LONG_PTR GetWindowLongPtrA(HWND window, int index)
{
    if (!live(window))
        return 0;
    switch (index) {
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(window->proc);
    case GWLP_USERDATA:
        return window->user_data;
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(window->instance);
    default:
        last_error = ERROR_INVALID_INDEX;
        return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value)
{
    if (!live(window))
        return 0;
    LONG_PTR previous = 0;
    switch (index) {
    case GWLP_WNDPROC:
        if (!value) {
            last_error = ERROR_INVALID_PARAMETER;
            return 0;
        }
        previous = reinterpret_cast<LONG_PTR>(window->proc);
        window->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_USERDATA:
        previous = window->user_data;
        window->user_data = value;
        break;
    case GWLP_HINSTANCE:
        previous = reinterpret_cast<LONG_PTR>(window->instance);
        window->instance = reinterpret_cast<HINSTANCE>(value);
        break;
    default:
        last_error = ERROR_INVALID_INDEX;
        return 0;
    }
    // On success the last error is zeroed, so a caller can tell a previous value of 0 from a
    // failure.
    last_error = 0;
    return previous;
}

BOOL SetWindowTextA(HWND window, LPCSTR text)
{
    // The result is the WM_SETTEXT reply, so a procedure that returns 0 for it makes this fail.
    return live(window) && SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

int GetWindowTextA(HWND window, LPSTR buffer, int size)
{
    if (!live(window) || !buffer || size <= 0)
        return 0;
    // The count comes from the WM_GETTEXT reply, so it depends on the window's procedure.
    return static_cast<int>(
        SendMessageA(window, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

BOOL GetClientRect(HWND window, RECT* rect)
{
    if (!live(window))
        return FALSE;
    if (!rect) {
        last_error = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    *rect = RECT { 0, 0, window->width, window->height };
    return TRUE;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint)
{
    if (!live(window))
        return FALSE;
    width = std::max(width, 0);
    height = std::max(height, 0);
    bool resized = width != window->width || height != window->height;
    // A size the surface cannot take fails and leaves the window as it was.
    cairo_surface_t* surface = resized ? make_surface(width, height) : nullptr;
    if (resized && !surface)
        return FALSE;
    window->x = x;
    window->y = y;
    if (resized) {
        {
            // The old pixels are copied to the top left of the new surface, which keeps what fits
            // of the previous picture.
            cairo_ptr cr(cairo_create(surface));
            cairo_set_source_surface(cr.get(), window->surface, 0, 0);
            cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
            cairo_paint(cr.get());
        }
        cairo_surface_destroy(window->surface);
        window->surface = surface;
        window->width = width;
        window->height = height;
        // The update region never reaches outside the client area.
        if (!window->update_empty) {
            // Only right and bottom need clipping, since the box never starts before 0,0.
            window->update.right = std::min<LONG>(window->update.right, width);
            window->update.bottom = std::min<LONG>(window->update.bottom, height);
            if (window->update.right <= window->update.left || window->update.bottom <= window->update.top)
                window->update_empty = true;
        }
        // WM_SIZE is sent only on a real size change, after the new surface is in place.
        SendMessageA(window, WM_SIZE, 0, static_cast<LPARAM>((height << 16) | (width & 0xFFFF)));
    }
    if (repaint)
        InvalidateRect(window, nullptr, TRUE);
    return TRUE;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type)
{
    message_box_hook_t hook;
    void* context;
    {
        auto& state = message_boxes();
        // Hook and context are read together under the lock, and the hook is called outside it, so
        // it may itself call SetMessageBoxHook.
        std::lock_guard guard(state.lock);
        hook = state.hook;
        context = state.context;
    }
    if (hook)
        return hook(owner, text ? text : "", caption ? caption : "Error", type, context);
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "Error", text ? text : "");
    // With no hook the text goes to stderr and the answer is the affirmative one: IDYES for
    // MB_YESNO, IDOK otherwise.
    return (type & 0xF) == MB_YESNO ? IDYES : IDOK;
}

message_box_hook_t SetMessageBoxHook(message_box_hook_t hook, void* context, void** previous_context)
{
    auto& state = message_boxes();
    std::lock_guard guard(state.lock);
    auto previous = state.hook;
    if (previous_context)
        *previous_context = state.context;
    state.hook = hook;
    state.context = context;
    return previous;
}

BOOL GetWindowSurface(HWND window, window_surface_view* view)
{
    if (!live(window) || !view)
        return FALSE;
    // Pending cairo drawing is flushed before the raw pixels are handed out; the view points into
    // the window's own surface, which a resize replaces.
    cairo_surface_flush(window->surface);
    view->pixels = cairo_image_surface_get_data(window->surface);
    view->width = cairo_image_surface_get_width(window->surface);
    view->height = cairo_image_surface_get_height(window->surface);
    view->stride = cairo_image_surface_get_stride(window->surface);
    return TRUE;
}

BOOL SetWindowInvalidateHook(HWND window, window_invalidate_hook_t hook, void* context)
{
    if (!live(window))
        return FALSE;
    // Stored per window and called by InvalidateRect; a null hook turns the notification off.
    window->invalidate_hook = hook;
    window->invalidate_context = context;
    return TRUE;
}
}
