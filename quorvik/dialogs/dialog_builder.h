// Builds a dialog's controls from its resource table onto a widget: geometry in dialog units
// converted with the dialog font's metrics, the styles that change a control's kind or state,
// and each control's object name set to its id in decimal, so that code finds it by id as
// GetDlgItem would. Control signals are routed into the owner's handler chain as WM_COMMAND
// and WM_NOTIFY.
#pragma once

#include <QFont>
#include <QSize>
#include <QWidget>

#include "resources/dialog_template.h"

class window_impl_base;

// The dialog font of a resource: "MS Shell Dlg" is the system's dialog face, for which the
// packaged sans-serif face with the same metrics stands in.
QFont dialog_font(const dialog_template& resource);

// Dialog units to pixels for a font, as MapDialogRect computes them: horizontal units are a
// quarter of the font's average character width, vertical units an eighth of its height.
class dialog_units {
public:
    explicit dialog_units(const QFont& font);
    int x(int units) const;
    int y(int units) const;
    QRect rect(int x, int y, int cx, int cy) const;
    int base_x() const { return base_width; }
    int base_y() const { return base_height; }

private:
    int base_width { 0 };
    int base_height { 0 };
};

// Creates the controls of `resource` on `parent`, sized and placed, with the dialog font, and
// resizes `parent` to the dialog's client size. Signals go to `owner`.
void build_dialog(const dialog_template& resource, QWidget* parent, window_impl_base* owner);

// Creates one control on `parent` as build_dialog does, placed with `units` and using the
// parent's font; for controls added after the dialog was built (a toolbar, say).
QWidget* create_control(
    const control_template& control, QWidget* parent, const dialog_units& units, window_impl_base* owner);
