// Binds an object to its window and routes the window's messages through an ordered chain of
// handlers, each accepting one message, optionally narrowed to a control id and a
// notification code. The first handler that accepts a message handles it; an exception of the
// standard family escaping a handler is shown in the "Unexpected Error" box and the message
// counts as not handled, so the dialog stays open.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

#include "dialogs/messages.h"

class window_impl_base {
public:
    using handler_fn = std::function<LRESULT(UINT message, WPARAM wparam, LPARAM lparam)>;

    window_impl_base() = default;
    window_impl_base(const window_impl_base&) = delete;
    window_impl_base& operator=(const window_impl_base&) = delete;
    virtual ~window_impl_base() = default;

    // The bound window, or null before binding and after the window was destroyed.
    QWidget* window() const { return bound.data(); }
    HWND handle() const;

    // Appends a handler to the chain.
    void on_init_dialog(handler_fn handler);
    void on_command(int id, int code, handler_fn handler);
    void on_notify(int id, int code, handler_fn handler);

    // Hands a message to the chain. Returns the handler's result, or nothing when no handler
    // accepted it or the handler failed with a standard exception (which has then been shown).
    // Exceptions outside the standard family pass on.
    std::optional<LRESULT> route(UINT message, WPARAM wparam, LPARAM lparam);
    // WM_COMMAND and WM_NOTIFY from a control, as the control would send them.
    std::optional<LRESULT> send_command(int id, int code);
    std::optional<LRESULT> send_notify(int id, int code);

protected:
    // Binds the object to its window; the binding ends when the window is destroyed.
    void bind(QWidget* window);

private:
    enum class kind { init_dialog, command, notify };
    struct handler {
        kind accepts;
        int id;
        int code;
        handler_fn function;
    };
    bool accepts(const handler& entry, UINT message, WPARAM wparam, LPARAM lparam) const;

    QPointer<QWidget> bound;
    std::vector<handler> chain;
};

// A widget seen as a window handle, and back; from_hwnd gives null for anything that is not a
// live widget.
HWND to_hwnd(QWidget* widget);
QWidget* from_hwnd(HWND window);
