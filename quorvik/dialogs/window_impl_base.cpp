/*
 * Converts between widgets and window handles by reinterpreting the widget's address. It also
 * routes messages through handlers kept in the order on_init_dialog, on_command and on_notify
 * added them, and route gives each message to the earliest matching entry. send_command and
 * send_notify build what a control would send: they find the control among the window's children
 * by an object name equal to its id, then pass the message to route.
 */
#include "dialogs/window_impl_base.h"

#include <QApplication>

#include <exception>

HWND to_hwnd(QWidget* widget)
{
    return reinterpret_cast<HWND>(widget);
}

QWidget* from_hwnd(HWND window)
{
    if (!window)
        return nullptr;
    auto* candidate = reinterpret_cast<QWidget*>(window);
    // A handle may outlive its widget; only a widget the application still knows is used.
    for (QWidget* widget : QApplication::allWidgets())
        if (widget == candidate)
            return widget;
    return nullptr;
}

HWND window_impl_base::handle() const
{
    return to_hwnd(window());
}

void window_impl_base::bind(QWidget* window)
{
    bound = window;
}

void window_impl_base::on_init_dialog(handler_fn handler)
{
    chain.push_back({ kind::init_dialog, 0, 0, std::move(handler) });
}

void window_impl_base::on_command(int id, int code, handler_fn handler)
{
    chain.push_back({ kind::command, id, code, std::move(handler) });
}

void window_impl_base::on_notify(int id, int code, handler_fn handler)
{
    chain.push_back({ kind::notify, id, code, std::move(handler) });
}

bool window_impl_base::accepts(const handler& entry, UINT message, WPARAM wparam, LPARAM lparam) const
{
    switch (entry.accepts) {
    case kind::init_dialog:
        return message == WM_INITDIALOG;
    case kind::command:
        // Ids and codes are compared in their low 16 bits, the only bits MAKEWPARAM keeps; for
        // example EN_CHANGE, 0x0300, sits in the high word.
        return message == WM_COMMAND && LOWORD(wparam) == (entry.id & 0xFFFF)
            && HIWORD(wparam) == (entry.code & 0xFFFF);
    case kind::notify: {
        if (message != WM_NOTIFY || !lparam)
            return false;
        const auto* header = reinterpret_cast<const NMHDR*>(lparam);
        // Notifications compare the full id and the signed code, since codes such as
        // LVN_ITEMCHANGED (−101) do not fit a 16-bit word.
        return static_cast<int>(header->idFrom) == entry.id && header->code == entry.code;
    }
    }
    return false;
}

std::optional<LRESULT> window_impl_base::route(UINT message, WPARAM wparam, LPARAM lparam)
{
    for (auto& entry : chain) {
        if (!accepts(entry, message, wparam, lparam))
            continue;
        try {
            return entry.function(message, wparam, lparam);
        } catch (const std::exception& error) {
            MessageBoxA(handle(), error.what(), "Unexpected Error", MB_ICONSTOP);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<LRESULT> window_impl_base::send_command(int id, int code)
{
    QWidget* control = window() ? window()->findChild<QWidget*>(QString::number(id)) : nullptr;
    return route(WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(to_hwnd(control)));
}

std::optional<LRESULT> window_impl_base::send_notify(int id, int code)
{
    // The header lives on this stack frame, so a handler must not keep lparam after it returns;
    // hwndFrom stays null without a window or a matching child.
    NMHDR header { nullptr, static_cast<ULONG_PTR>(id), code };
    if (QWidget* dialog = window())
        header.hwndFrom = to_hwnd(dialog->findChild<QWidget*>(QString::number(id)));
    return route(WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&header));
}
