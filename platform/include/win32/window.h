// Windows without a display: window classes by name, window procedures, messages, window longs,
// invalidation and painting into an off-screen surface per window, GDI device contexts and
// bitmaps, and message boxes through a replaceable hook. A host (a Qt widget, or nothing) shows
// a window's surface. Names, numbers and layouts are those of the Windows API; "A" functions
// take UTF-8 text.
#pragma once

#include "common/export.h"
#include "common/wintypes.h"

struct HWND__;
struct HDC__;
struct HGDIOBJ__;
struct HINSTANCE__;
using HWND = HWND__*;
using HDC = HDC__*;
using HGDIOBJ = HGDIOBJ__*; // bitmaps and brushes
using HBITMAP = HGDIOBJ;
using HBRUSH = HGDIOBJ;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
using HICON = void*;
using HCURSOR = void*;
using HMENU = void*;
using ATOM = WORD;
using COLORREF = DWORD; // 0x00BBGGRR

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

struct POINT {
    LONG x;
    LONG y;
};
struct SIZE {
    LONG cx;
    LONG cy;
};
struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};

struct CREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};

// Messages.
constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_USER = 0x0400;

// Class styles, window styles, window longs.
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr UINT CS_GLOBALCLASS = 0x4000;
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_USERDATA = -21;
constexpr int GWL_WNDPROC = GWLP_WNDPROC;
constexpr int GWL_USERDATA = GWLP_USERDATA;

// System colours and stock resources.
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_BTNFACE = 15;
#define MAKEINTRESOURCEA(id) (reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(id))))
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDC_ARROW MAKEINTRESOURCEA(32512)

// Message boxes.
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Raster operation of BitBlt.
constexpr DWORD SRCCOPY = 0x00CC0020;

extern "C" {

PLATFORM_API DWORD GetLastError();
PLATFORM_API void SetLastError(DWORD code);

// Classes. A class name is unique in the process; registering it again fails with
// ERROR_CLASS_ALREADY_EXISTS. The class keeps copies of the name and the menu name.
PLATFORM_API ATOM RegisterClassExA(const WNDCLASSEXA* wc);
PLATFORM_API BOOL UnregisterClassA(LPCSTR class_name, HINSTANCE instance);
PLATFORM_API BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR class_name, WNDCLASSEXA* wc);
PLATFORM_API HICON LoadIconA(HINSTANCE instance, LPCSTR name);
PLATFORM_API HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);

// Windows. Creation sends WM_NCCREATE (FALSE ends the creation) and WM_CREATE (-1 ends it);
// a failed creation destroys the window and returns null. A size beyond gfx::bitmap_size_allowed
// (negative sides count as 0) fails before any message with ERROR_INVALID_PARAMETER, a surface
// the memory cannot hold with ERROR_NOT_ENOUGH_MEMORY. Destruction sends WM_DESTROY and
// WM_NCDESTROY; the handle is invalid afterwards.
PLATFORM_API HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR window_name, DWORD style, int x, int y,
    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
PLATFORM_API BOOL DestroyWindow(HWND window);
PLATFORM_API BOOL IsWindow(HWND window);
PLATFORM_API LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The default handling: WM_NCCREATE takes the window text from the creation data, WM_SETTEXT,
// WM_GETTEXT and WM_GETTEXTLENGTH keep the window text, WM_ERASEBKGND fills with the class
// brush, WM_PAINT validates. Everything else returns 0.
PLATFORM_API LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
PLATFORM_API LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam);
PLATFORM_API LONG_PTR GetWindowLongPtrA(HWND window, int index);
PLATFORM_API LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
PLATFORM_API BOOL SetWindowTextA(HWND window, LPCSTR text);
PLATFORM_API int GetWindowTextA(HWND window, LPSTR buffer, int size);
PLATFORM_API BOOL GetClientRect(HWND window, RECT* rect);
// Resizes the window's surface (contents are kept where they overlap) and sends WM_SIZE when the
// size changed; repaint invalidates the whole window. A size the surface cannot take returns
// FALSE with the error CreateWindowExA gives and leaves the window, its size and contents alone.
PLATFORM_API BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);

// Painting. The update region is kept as its bounding rectangle.
PLATFORM_API BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
PLATFORM_API BOOL ValidateRect(HWND window, const RECT* rect);
PLATFORM_API BOOL GetUpdateRect(HWND window, RECT* rect, BOOL erase);
// Sends WM_PAINT when the update region is not empty.
PLATFORM_API BOOL UpdateWindow(HWND window);
PLATFORM_API HDC BeginPaint(HWND window, PAINTSTRUCT* paint);
PLATFORM_API BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
PLATFORM_API HDC GetDC(HWND window);
PLATFORM_API int ReleaseDC(HWND window, HDC dc);

// Device contexts and bitmaps.
PLATFORM_API HDC CreateCompatibleDC(HDC dc);
PLATFORM_API BOOL DeleteDC(HDC dc);
PLATFORM_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
PLATFORM_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
PLATFORM_API BOOL DeleteObject(HGDIOBJ object);
PLATFORM_API HBRUSH CreateSolidBrush(COLORREF color);
PLATFORM_API HBRUSH GetSysColorBrush(int index);
PLATFORM_API DWORD GetSysColor(int index);
PLATFORM_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// Returns the region type (1 null region, 2 simple region) or 0 on failure.
PLATFORM_API int GetClipBox(HDC dc, RECT* rect);
PLATFORM_API BOOL LPtoDP(HDC dc, POINT* points, int count);
PLATFORM_API BOOL DPtoLP(HDC dc, POINT* points, int count);
PLATFORM_API BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* previous);
PLATFORM_API BOOL GetWindowOrgEx(HDC dc, POINT* origin);
PLATFORM_API BOOL BitBlt(
    HDC dest, int x, int y, int width, int height, HDC source, int source_x, int source_y, DWORD rop);
PLATFORM_API COLORREF GetPixel(HDC dc, int x, int y);

// Message boxes go through the hook; without one a line "caption: text" goes to standard error
// and the default button's result (IDOK, or IDYES for MB_YESNO) is returned.
using message_box_hook_t = int (*)(HWND owner, LPCSTR text, LPCSTR caption, UINT type, void* context);
PLATFORM_API int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
// Installs a hook (null restores the default) and returns the previous one with its context.
PLATFORM_API message_box_hook_t SetMessageBoxHook(message_box_hook_t hook, void* context, void** previous_context);

// Host side of a window: the surface the window paints into, as 32-bit premultiplied ARGB
// pixels in native byte order (valid until the next resize or destruction), and a notification
// called whenever the window is invalidated, so a host can schedule a repaint.
struct window_surface_view {
    const BYTE* pixels;
    int width;
    int height;
    int stride; // bytes per row
};
using window_invalidate_hook_t = void (*)(HWND window, void* context);
PLATFORM_API BOOL GetWindowSurface(HWND window, window_surface_view* view);
PLATFORM_API BOOL SetWindowInvalidateHook(HWND window, window_invalidate_hook_t hook, void* context);
}
