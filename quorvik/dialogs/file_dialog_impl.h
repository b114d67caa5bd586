// The Open and Save As dialogs with a template of the program's own: the standard file dialog
// (Qt's, not the desktop's, so the template can live inside it) with the template's controls
// below its own, routed into this object's handler chain like any dialog's. The hook sees
// WM_INITDIALOG when the template is built, WM_NOTIFY CDN_INITDONE before the dialog shows and
// WM_NOTIFY CDN_FILEOK when the user confirms a file; a non-zero result of the CDN_FILEOK
// handler keeps the dialog open.
#pragma once

#include <QFileDialog>
#include <QPointer>

#include <string>
#include <string_view>

#include "dialogs/window_impl_base.h"

enum class file_dialog_mode { open, save };

// Options at their system numbers.
constexpr DWORD OFN_READONLY = 0x00000001;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
constexpr DWORD OFN_ENABLEHOOK = 0x00000020;
constexpr DWORD OFN_ENABLETEMPLATE = 0x00000040;
constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
constexpr DWORD OFN_EXPLORER = 0x00080000;
constexpr DWORD OFN_ENABLESIZING = 0x00800000;

// Messages to the standard dialog, and the ids of its controls.
constexpr UINT CDM_FIRST = WM_USER + 100;
constexpr UINT CDM_GETFILEPATH = CDM_FIRST + 0x0001;
constexpr UINT CDM_HIDECONTROL = CDM_FIRST + 0x0005;
constexpr int stc2 = 0x0441; // label of the file type list
constexpr int stc3 = 0x0442; // label of the file name
constexpr int cmb1 = 0x0470; // file type list
constexpr int edt1 = 0x0480; // file name

// The file name buffer of the standard dialog, in bytes with the terminating NUL.
constexpr std::size_t file_name_buffer_size = 260;

class file_dialog_impl : public window_impl_base {
public:
    // `filter` is in the system's form: pairs of description and pattern, each ended by a NUL;
    // a description without a pattern filters nothing. An empty title or default extension is
    // none. `template_id` is the dialog resource of the template, 0 for none.
    file_dialog_impl(file_dialog_mode mode, std::string_view title, std::string_view default_extension,
        std::string_view initial_file, std::string_view filter, DWORD options, int template_id);
    ~file_dialog_impl() override;

    // Runs the dialog; 1 when the user confirmed a file, 2 otherwise. The first run takes
    // `owner` as the owner when none was set.
    INT_PTR do_modal(QWidget* owner);
    // The confirmed file while the dialog is open; afterwards the file name buffer (the
    // initial name when the dialog was cancelled).
    std::string chosen_path() const;
    // A message to the standard dialog (CDM_GETFILEPATH, CDM_HIDECONTROL).
    LRESULT send_message_to_parent(UINT message, WPARAM wparam, LPARAM lparam);

    DWORD options() const { return flags; }
    // The standard dialog while it is open, else null.
    QFileDialog* file_dialog() const { return dialog.data(); }
    // A control of the template.
    QWidget* item(int control_id) const;

private:
    class routed_file_dialog;
    friend class routed_file_dialog;
    // The user confirmed `path`: asks about overwriting, then the hook. True lets it close.
    bool confirm(const QString& path);

    file_dialog_mode mode;
    std::string title;
    std::string default_extension;
    std::string filter;
    DWORD flags;
    int template_id;
    std::string buffer; // the file name buffer
    QPointer<QWidget> owner;
    bool owner_set { false };
    QPointer<QFileDialog> dialog;
    QString pending; // the file being confirmed, while CDN_FILEOK runs
};
