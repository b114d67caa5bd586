// A dialog run from its resource id: built from the resource table, bound to this object, its
// WM_INITDIALOG handler run before it shows, then either run modally until end_dialog or kept
// as a modeless window. Escape and the close box send WM_COMMAND IDCANCEL, as in the system's
// dialogs; only end_dialog closes a dialog.
#pragma once

#include <QDialog>

#include "dialogs/window_impl_base.h"

class dialog_impl : public window_impl_base {
public:
    explicit dialog_impl(int resource_id)
        : id(resource_id)
    {
    }
    // A window still open is destroyed with its object.
    ~dialog_impl() override;

    // Runs the dialog modally, owned by `owner` (null for none), and returns the value given to
    // end_dialog. The window is destroyed before this returns. An unknown resource raises the
    // Windows error.
    INT_PTR do_modal(QWidget* owner);
    // Creates the dialog modeless and hidden, owned by `owner`; show() shows it.
    void create(QWidget* owner);
    void show();
    void destroy();
    void end_dialog(INT_PTR result);

    // The control with this id; a missing control raises the Windows error 1421.
    QWidget* item(int control_id) const;
    template <class W> W* item_as(int control_id) const
    {
        W* widget = qobject_cast<W*>(item(control_id));
        if (!widget)
            throw_missing_control();
        return widget;
    }
    void set_item_text(int control_id, std::string_view text);
    std::string item_text(int control_id) const;

    int resource_id() const { return id; }

private:
    QDialog* make_window(QWidget* owner);
    [[noreturn]] static void throw_missing_control();

    int id;
};
