/*
 * Sets up the report Save As dialog. The init handler checks the "don't ask again" box and hides
 * the file type list and its label. The CDN_FILEOK handler copies the box's state into
 * dont_ask_again.
 */
#include "dialogs/export_location_dlg.h"

#include <QCheckBox>

#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "resources/resource_ids.h"

export_location_dlg_t::export_location_dlg_t(std::string_view initial_file)
    : file_dialog_impl(file_dialog_mode::save, "Report file name", "xml", initial_file, "xml",
        OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY, IDD_SAVE_LOCATION)
{
    on_init_dialog([this](UINT, WPARAM, LPARAM) -> LRESULT {
        qobject_cast<QCheckBox*>(item(IDC_DONT_ASK_AGAIN))->setChecked(true);
        send_message_to_parent(CDM_HIDECONTROL, cmb1, 0);
        send_message_to_parent(CDM_HIDECONTROL, stc2, 0);
        return TRUE;
    });
    on_notify(0, CDN_FILEOK, [this](UINT, WPARAM, LPARAM) -> LRESULT {
        dont_ask_again = qobject_cast<QCheckBox*>(item(IDC_DONT_ASK_AGAIN))->isChecked();
        // Returning 0 accepts the file.
        return 0;
    });
}
