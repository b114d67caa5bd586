// The window messages, notification codes and styles the dialogs route and read, at their
// Windows numbers, so handlers read as they would against the system's dialogs.
#pragma once

#include "platform/window.h"
#include "platform/wintypes.h"

// The result of a dialog run, pointer sized as on the system.
using INT_PTR = std::intptr_t;

constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_INITDIALOG = 0x0110;
constexpr UINT WM_COMMAND = 0x0111;

// Notification codes carried by WM_COMMAND.
constexpr int BN_CLICKED = 0;
constexpr int CBN_SELCHANGE = 1;
constexpr int CBN_EDITCHANGE = 5;
constexpr int EN_CHANGE = 0x0300;

// Notification codes carried by WM_NOTIFY.
constexpr int LVN_ITEMCHANGED = -101;
constexpr int CDN_INITDONE = -601;
constexpr int CDN_FILEOK = -606;

// The header of every WM_NOTIFY; the sender is the control's widget seen as a handle.
struct NMHDR {
    HWND hwndFrom;
    ULONG_PTR idFrom;
    int code;
};

constexpr WPARAM MAKEWPARAM(int low, int high)
{
    return static_cast<WPARAM>((static_cast<DWORD>(low) & 0xFFFF) | ((static_cast<DWORD>(high) & 0xFFFF) << 16));
}
constexpr int LOWORD(WPARAM value)
{
    return static_cast<int>(value & 0xFFFF);
}
constexpr int HIWORD(WPARAM value)
{
    return static_cast<int>((value >> 16) & 0xFFFF);
}

// Window and dialog styles that change how a dialog is built.
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;

// Control styles (low word); the meaning depends on the control's class.
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_BITMAP = 0xE;
constexpr DWORD SS_ETCHEDHORZ = 0x10;
constexpr DWORD SS_TYPEMASK = 0x1F;
constexpr DWORD SS_SUNKEN = 0x1000;
constexpr DWORD CBS_DROPDOWN = 0x2;
constexpr DWORD CBS_DROPDOWNLIST = 0x3;
constexpr DWORD CBS_TYPEMASK = 0x3;
constexpr DWORD LVS_ICON = 0x0;
constexpr DWORD LVS_SMALLICON = 0x2;
constexpr DWORD LVS_TYPEMASK = 0x3;

constexpr UINT MB_ICONSTOP = MB_ICONERROR;
