// The report program's dialog resources.
#include "resources/dialog_template.h"

#include "common/win32_error.h"
#include "dialogs/messages.h"
#include "resources/resource_ids.h"

namespace {

// Style bits for the tables below: every control is a visible child window, and each set adds its
// kind's bits.
constexpr DWORD child = WS_CHILD | WS_VISIBLE;
// WS_GROUP starts a new group at each label, so arrow keys stay within one group.
constexpr DWORD label = child | WS_GROUP | SS_LEFT;
constexpr DWORD push_button = child | WS_TABSTOP | BS_PUSHBUTTON;
constexpr DWORD progress = child | WS_BORDER;
// A captioned, movable dialog with a close box, in the dialog font.
constexpr DWORD popup_dialog = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS;

// The bars are 273 units wide, filling the 287-unit dialog between 7-unit margins (7 + 273 + 7 =
// 287). Cancel's centre at 118 + 25 = 143 is about half of 287, so it sits in the middle.
constexpr control_template progress_controls[] = {
    { IDC_PROGRESS_SUB_TEXT, control_class::static_text, "Scanning file ***.log...", 7, 7, 249, 8, label },
    { IDC_PROGRESS_TASK, control_class::progress_bar, "", 7, 20, 273, 14, progress },
    { IDC_PROGRESS_TASK_NAME, control_class::static_text, "Over all progress:", 7, 43, 249, 8, label },
    { IDC_PROGRESS_OVERALL, control_class::progress_bar, "", 7, 58, 273, 14, progress },
    { IDC_CANCEL, control_class::button, "Cancel", 118, 82, 50, 14, push_button },
    // The parser's warnings, below the rest; empty (and so unseen) while there are none.
    { IDC_PROGRESS_WARNINGS, control_class::static_text, "", 7, 101, 273, 16, label },
};

// Only a check box; its id IDC_DONT_ASK_AGAIN is the one the view prompt's answer() reads too.
constexpr control_template save_location_controls[] = {
    { IDC_DONT_ASK_AGAIN, control_class::button, "Don't ask me again, always save at this location.", 15, 7, 171, 10,
        child | WS_TABSTOP | BS_AUTOCHECKBOX },
};

// Each label comes just before the field it names, so the label's & mnemonic moves the focus to
// that field. The fields start at x = 49, right of the widest label, "&Time Range:" (7 + 41 = 48).
constexpr control_template new_report_controls[] = {
    { IDC_TEMPLATE_LIST, control_class::list_view, "", 7, 7, 223, 116, 0x5081080C },
    { IDC_PREVIEW_GROUP, control_class::button, "Preview:", 233, 25, 114, 98, 0x50000007 },
    { IDC_PREVIEW, control_class::static_text, "", 235, 34, 15, 13, 0x5000000E },
    { IDC_DESCRIPTION, control_class::static_text, "Static", 7, 126, 340, 12, 0x5002100B },
    { IDC_STATIC, control_class::static_text, "&Name:", 7, 145, 22, 8, label },
    { IDC_REPORT_NAME, control_class::edit, "", 49, 142, 298, 13, 0x50810080 },
    { IDC_STATIC, control_class::static_text, "&Location:", 7, 163, 30, 8, label },
    { IDC_LOCATION, control_class::combo_box_ex, "", 49, 160, 244, 83, 0x50210102 },
    { IDC_BROWSE, control_class::button, "&Browse...", 297, 159, 50, 14, 0x50010000 },
    { IDC_STATIC, control_class::static_text, "&Time Range:", 7, 182, 41, 8, label },
    { IDC_TIME_RANGE, control_class::combo_box, "", 49, 179, 131, 110, 0x50210003 },
    { IDC_TABBED_PAGES, control_class::button, "Tabbed &pages", 189, 180, 61, 10, 0x50010003 },
    { IDC_STATIC, control_class::static_text, "", 7, 202, 339, 1, 0x50000010 },
    { IDC_OK, control_class::button, "OK", 243, 208, 50, 14, 0x58010001 },
    { IDC_CANCEL, control_class::button, "Cancel", 297, 208, 50, 14, 0x50010000 },
};

// Yes and No each end the dialog through answer(); Yes carries the default-button style.
constexpr control_template generation_done_controls[] = {
    { IDC_STATIC, control_class::static_text, "Report generation done, would you like to view the report?", 7, 7, 204,
        18, label },
    { IDC_DONT_ASK_AGAIN, control_class::button, "Don't ask me again.", 7, 30, 79, 10,
        child | WS_TABSTOP | BS_AUTOCHECKBOX },
    { IDC_YES, control_class::button, "Yes", 58, 48, 50, 14, push_button | BS_DEFPUSHBUTTON },
    { IDC_NO, control_class::button, "No", 110, 48, 50, 14, push_button },
};

// Each id appears once (206, 208, 240, 251), so the first match find_dialog_template finds is the
// only one. Sizes are the client area in dialog units.
constexpr dialog_template dialogs[] = {
    { IDD_PROGRESS, "Progress", 287, 123, popup_dialog, "MS Shell Dlg", 8, progress_controls },
    { IDD_SAVE_LOCATION, "", 300, 27, 0x5400044C, "MS Shell Dlg", 8, save_location_controls },
    { IDD_NEW_REPORT, "New Brimvale Report", 354, 229, 0x80C800C8, "MS Shell Dlg", 8, new_report_controls },
    // The view prompt has no close box: only Yes and No end it.
    { IDD_GENERATION_DONE, "Question", 218, 69, (popup_dialog & ~WS_SYSMENU) | DS_CENTER, "MS Shell Dlg", 8,
        generation_done_controls },
};

} // namespace

const dialog_template& find_dialog_template(int id)
{
    for (const auto& dialog : dialogs)
        if (dialog.id == id)
            return dialog;
    // An unknown id throws rather than returning, so a caller always gets a real table.
    throw win32_error(ERROR_RESOURCE_NAME_NOT_FOUND);
}
