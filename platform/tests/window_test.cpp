// The display-less window layer: classes, creation and destruction messages, window text and
// longs, subclassing, invalidation and painting, device contexts and the message-box hook.
#include "win32/window.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "testing/message_boxes.h"

namespace {

// Shared by the one window procedure and all tests. SetUp resets it, so each test starts with an
// empty log, accepting creation answers and no paints.
struct message_log {
    std::vector<UINT> messages;
    LRESULT nccreate_result { TRUE };
    LRESULT create_result { 0 };
    int paints { 0 };
    PAINTSTRUCT last_paint {};
} log_state;

// Logs every message before handling it, so the log order is the order in which messages entered
// the procedure.
LRESULT logging_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    log_state.messages.push_back(message);
    switch (message) {
    case WM_NCCREATE:
        // Returning FALSE from WM_NCCREATE refuses creation. Otherwise the default procedure runs,
        // which is what stores the window's name.
        return log_state.nccreate_result ? DefWindowProcA(window, message, wparam, lparam) : FALSE;
    case WM_CREATE:
        // A result of -1 from WM_CREATE makes creation fail after the window already exists.
        return log_state.create_result;
    case WM_PAINT: {
        ++log_state.paints;
        // BeginPaint fills last_paint with the update box and clears the pending update. Any
        // erasing it triggers is logged after WM_PAINT itself.
        HDC dc = BeginPaint(window, &log_state.last_paint);
        RECT all { 0, 0, 1000, 1000 };
        HBRUSH red = CreateSolidBrush(0x0000FF);
        FillRect(dc, &all, red); // clipped to the update box
        DeleteObject(red);
        EndPaint(window, &log_state.last_paint);
        return 0;
    }
    default:
        return DefWindowProcA(window, message, wparam, lparam);
    }
}

class window_layer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WNDCLASSEXA wc {};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &logging_proc;
        // The usual system-colour convention for a class brush: the colour index plus one.
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOW + 1));
        wc.lpszClassName = "test_logging";
        // Runs once for the suite, so every test shares the class "test_logging".
        ASSERT_NE(RegisterClassExA(&wc), 0);
    }
    void SetUp() override { log_state = {}; }
    HWND create(int width = 40, int height = 30, const char* name = "start")
    {
        return CreateWindowExA(0, "test_logging", name, 0, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    }
};

} // namespace

TEST_F(window_layer, classes_are_unique_by_name)
{
    WNDCLASSEXA wc {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &logging_proc;
    wc.lpszClassName = "TEST_LOGGING"; // names compare without case
    EXPECT_EQ(RegisterClassExA(&wc), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
    EXPECT_EQ(CreateWindowExA(0, "no_such_class", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_DOES_NOT_EXIST));
}

TEST_F(window_layer, creation_and_destruction_send_their_messages_in_order)
{
    HWND window = create();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(log_state.messages, (std::vector<UINT> { WM_NCCREATE, WM_CREATE, WM_SIZE }));
    char text[16];
    // The name "start" has 5 characters and is stored by the default WM_NCCREATE handling.
    EXPECT_EQ(GetWindowTextA(window, text, sizeof text), 5); // the default procedure kept the name
    EXPECT_STREQ(text, "start");
    log_state.messages.clear();
    EXPECT_TRUE(DestroyWindow(window));
    EXPECT_EQ(log_state.messages, (std::vector<UINT> { WM_DESTROY, WM_NCDESTROY }));
    EXPECT_FALSE(IsWindow(window));
    // A destroyed handle answers every message with 0 and sets ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(SendMessageA(window, WM_USER, 0, 0), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(DestroyWindow(window));
}

TEST_F(window_layer, refused_creation_leaves_no_window)
{
    log_state.nccreate_result = FALSE;
    EXPECT_EQ(create(), nullptr);
    // Refusal at WM_NCCREATE skips WM_CREATE and WM_DESTROY, and only WM_NCDESTROY follows.
    EXPECT_EQ(log_state.messages, (std::vector<UINT> { WM_NCCREATE, WM_NCDESTROY }));
    log_state = {};
    log_state.create_result = -1;
    EXPECT_EQ(create(), nullptr);
    // Refusal at WM_CREATE happens after the window exists, so it is torn down with both destroy
    // messages.
    EXPECT_EQ(log_state.messages, (std::vector<UINT> { WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY }));
}

TEST_F(window_layer, default_text_handling_truncates_to_the_buffer)
{
    HWND window = create();
    EXPECT_TRUE(SetWindowTextA(window, "hello"));
    EXPECT_EQ(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0), 5);
    char text[4];
    // A buffer of 4 holds 3 characters plus the terminator. The result counts copied characters,
    // not the full length.
    EXPECT_EQ(SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)), 3);
    EXPECT_STREQ(text, "hel");
    EXPECT_EQ(SendMessageA(window, WM_GETTEXT, 0, reinterpret_cast<LPARAM>(text)), 0);
    DestroyWindow(window);
}

namespace {
// A global, because a window procedure receives no context. It holds the procedure that
// doubling_proc forwards to.
WNDPROC subclassed_previous = nullptr;
LRESULT doubling_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    if (message == WM_GETTEXTLENGTH)
        return 2 * CallWindowProcA(subclassed_previous, window, message, wparam, lparam);
    return CallWindowProcA(subclassed_previous, window, message, wparam, lparam);
}
} // namespace

TEST_F(window_layer, window_longs_hold_user_data_and_the_procedure)
{
    HWND window = create();
    int marker = 0;
    EXPECT_EQ(SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&marker)), 0);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&marker));
    subclassed_previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&doubling_proc)));
    EXPECT_EQ(subclassed_previous, &logging_proc);
    EXPECT_EQ(GetWindowLongPtrA(window, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&doubling_proc));
    // The subclass doubles the real length of "start": 5 becomes 10.
    EXPECT_EQ(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0), 10);
    // An index that names no window long reads as 0.
    EXPECT_EQ(GetWindowLongPtrA(window, 12345), 0);
    DestroyWindow(window);
}

TEST_F(window_layer, painting_covers_the_invalid_box_only_and_erases_when_asked)
{
    HWND window = create(40, 30);
    EXPECT_TRUE(UpdateWindow(window));
    EXPECT_EQ(log_state.paints, 0); // nothing invalid yet

    // The two boxes merge into one update box spanning 2..12 by 3..9.
    RECT a { 2, 3, 6, 8 }, b { 10, 5, 12, 9 };
    InvalidateRect(window, &a, FALSE);
    InvalidateRect(window, &b, FALSE);
    RECT pending {};
    EXPECT_TRUE(GetUpdateRect(window, &pending, FALSE));
    EXPECT_EQ(pending.left, 2);
    EXPECT_EQ(pending.right, 12);
    UpdateWindow(window);
    EXPECT_EQ(log_state.paints, 1);
    EXPECT_EQ(log_state.last_paint.rcPaint.top, 3);
    EXPECT_EQ(log_state.last_paint.rcPaint.bottom, 9);
    EXPECT_FALSE(GetUpdateRect(window, &pending, FALSE));
    HDC dc = GetDC(window);
    EXPECT_EQ(GetPixel(dc, 2, 3), 0x0000FFu);
    // The pixel at (11, 8) lies in neither invalidated box but inside their bounding box, so it is
    // painted. The right edge 12 is exclusive.
    EXPECT_EQ(GetPixel(dc, 11, 8), 0x0000FFu);
    EXPECT_EQ(GetPixel(dc, 12, 8), 0u); // outside the box: untouched (transparent black)
    EXPECT_EQ(GetPixel(dc, 1, 3), 0u);

    // Erasing fills with the class brush before the paint.
    log_state.messages.clear();
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
    // WM_ERASEBKGND is logged after WM_PAINT because BeginPaint, called inside the paint handler,
    // sends it.
    EXPECT_EQ(log_state.messages, (std::vector<UINT> { WM_PAINT, WM_ERASEBKGND }));
    EXPECT_FALSE(log_state.last_paint.fErase);
    ReleaseDC(window, dc);
    DestroyWindow(window);
}

TEST_F(window_layer, resizing_changes_the_client_and_tells_the_window)
{
    HWND window = create(40, 30);
    log_state.messages.clear();
    EXPECT_TRUE(MoveWindow(window, 0, 0, 70, 50, TRUE));
    RECT client {};
    ASSERT_TRUE(GetClientRect(window, &client));
    // The window style is 0, so the client area equals the window size.
    EXPECT_EQ(client.right, 70);
    EXPECT_EQ(client.bottom, 50);
    EXPECT_EQ(log_state.messages, std::vector<UINT> { WM_SIZE });
    RECT pending {};
    // Moving with repaint requested invalidates the whole new client area, which is 70 wide.
    EXPECT_TRUE(GetUpdateRect(window, &pending, FALSE));
    EXPECT_EQ(pending.right, 70);
    window_surface_view view {};
    ASSERT_TRUE(GetWindowSurface(window, &view));
    EXPECT_EQ(view.width, 70);
    EXPECT_EQ(view.height, 50);
    DestroyWindow(window);
}

TEST_F(window_layer, memory_context_with_window_origin_blits_to_the_same_place)
{
    HWND window = create(40, 30);
    HDC dc = GetDC(window);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, 10, 10);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    // A 10x10 bitmap with origin (20, 15) covers logical 20..30 by 15..25. GetClipBox returns 2
    // because the clip is one rectangle.
    ASSERT_TRUE(SetWindowOrgEx(memory, 20, 15, nullptr));
    RECT box {};
    EXPECT_EQ(GetClipBox(memory, &box), 2);
    EXPECT_EQ(box.left, 20);
    EXPECT_EQ(box.bottom, 25);
    POINT corner { 20, 15 };
    LPtoDP(memory, &corner, 1);
    EXPECT_EQ(corner.x, 0);
    // Drawn at logical (22, 17) in the memory context, copied at the same logical place.
    RECT spot { 22, 17, 24, 19 };
    HBRUSH green = CreateSolidBrush(0x00FF00);
    FillRect(memory, &spot, green);
    // Source and destination use the same logical origin, so the green spot at 22..24 by 17..19
    // lands at the same coordinates in the window.
    ASSERT_TRUE(BitBlt(dc, 20, 15, 10, 10, memory, 20, 15, SRCCOPY));
    EXPECT_EQ(GetPixel(dc, 22, 17), 0x00FF00u);
    // Column 24 is the spot's exclusive right edge, and (2, 2) lies outside the blitted area.
    EXPECT_EQ(GetPixel(dc, 24, 17), 0u);
    EXPECT_EQ(GetPixel(dc, 2, 2), 0u);
    SelectObject(memory, previous);
    DeleteObject(green);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, dc);
    DestroyWindow(window);
}

TEST_F(window_layer, invalidation_notifies_the_host)
{
    HWND window = create();
    int calls = 0;
    // A lambda without captures converts to a plain function pointer. The counter arrives through
    // the context argument, and each invalidation calls the hook once.
    SetWindowInvalidateHook(
        window, [](HWND, void* context) { ++*static_cast<int*>(context); }, &calls);
    InvalidateRect(window, nullptr, FALSE);
    EXPECT_EQ(calls, 1);
    DestroyWindow(window);
}

TEST(message_box, hook_answers_and_default_takes_the_default_button)
{
    {
        // While the recorder lives, message boxes are answered with IDNO and recorded instead of
        // shown.
        message_box_recorder recorder(IDNO);
        EXPECT_EQ(MessageBoxA(nullptr, "Delete?", "Confirm", MB_YESNO | MB_ICONQUESTION), IDNO);
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].caption, "Confirm");
        EXPECT_EQ(recorder.boxes[0].text, "Delete?");
        EXPECT_EQ(recorder.boxes[0].type, MB_YESNO | MB_ICONQUESTION);
    }
    ::testing::internal::CaptureStderr();
    // With no recorder active, a box takes its default button (IDYES for MB_YESNO, IDOK for MB_OK)
    // and writes "caption: text" to stderr.
    EXPECT_EQ(MessageBoxA(nullptr, "Go on?", "Question", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "Done", "Info", MB_OK), IDOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Question: Go on?\nInfo: Done\n");
}
