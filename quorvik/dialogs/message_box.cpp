/*
 * Shows every platform message box as a Qt message box. The icon bits of the type word choose the
 * Qt icon, and the button bits choose the standard buttons. The button the user clicks in the
 * modal run is mapped back to the platform's ID result. install_qt_message_boxes registers
 * qt_message_box as the process-wide hook.
 */
#include "dialogs/message_box.h"

#include <QMessageBox>

#include "dialogs/window_impl_base.h"

namespace {

constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_YESNOCANCEL = 0x00000003;

QMessageBox::Icon icon_of(UINT type)
{
    // The second nibble holds the icon, so MB_YESNO | MB_ICONQUESTION masks to MB_ICONQUESTION and
    // gives Question; zero or any unlisted value gives NoIcon.
    switch (type & MB_ICONMASK) {
    case MB_ICONERROR:
        return QMessageBox::Critical;
    case MB_ICONQUESTION:
        return QMessageBox::Question;
    case MB_ICONWARNING:
        return QMessageBox::Warning;
    case MB_ICONINFORMATION:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

int qt_message_box(HWND owner, LPCSTR text, LPCSTR caption, UINT type, void*)
{
    QMessageBox box(
        icon_of(type), QString::fromUtf8(caption), QString::fromUtf8(text), QMessageBox::NoButton, from_hwnd(owner));
    // The low nibble chooses the buttons; MB_OK and every unlisted value get a lone Ok.
    switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case MB_YESNO:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case MB_YESNOCANCEL:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    default:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    }
    switch (box.exec()) {
    case QMessageBox::Ok:
        return IDOK;
    case QMessageBox::Yes:
        return IDYES;
    case QMessageBox::No:
        return IDNO;
    case QMessageBox::Cancel:
        return IDCANCEL;
    default:
        // A result of exec that names none of the listed buttons counts as Cancel for an OK/Cancel
        // box and as OK for any other box.
        return (type & MB_TYPEMASK) == MB_OKCANCEL ? IDCANCEL : IDOK;
    }
}

void install_qt_message_boxes()
{
    // The hook's context parameter receives null, and qt_message_box ignores it.
    SetMessageBoxHook(&qt_message_box, nullptr, nullptr);
}
