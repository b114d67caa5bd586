// Message boxes of the report program: every MessageBoxA of the process (the program's own and
// the platform's) is shown as a Qt message box once the program installs the hook.
#pragma once

#include "platform/window.h"

// Installs the Qt message boxes through the platform's message-box hook.
void install_qt_message_boxes();

// The hook itself: a modal QMessageBox owned by the widget behind `owner` (none when the handle
// is not a live widget), with the buttons and icon of `type`. Returns IDOK, IDCANCEL, IDYES or
// IDNO.
int qt_message_box(HWND owner, LPCSTR text, LPCSTR caption, UINT type, void* context);
