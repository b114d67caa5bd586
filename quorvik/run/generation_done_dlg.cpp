/*
 * Builds the view prompt on its registry settings. The constructor seeds the defaults and binds
 * Yes and No to answer(), which stores the choice and the check box state before ending the
 * dialog, so disabled() and result() read them later.
 */
#include "run/generation_done_dlg.h"

#include <QCheckBox>

#include "resources/resource_ids.h"
#include "support/product_settings.h"

generation_done_dlg_t::generation_done_dlg_t()
    : dialog_impl(IDD_GENERATION_DONE)
    , settings(registry_key_t::create(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer\\GenerationDoneDialog"))
{
    // Seeding only when "disabled" is missing keeps an earlier answer.
    if (!has_value(settings, "disabled")) {
        settings.write_dword("disabled", 0);
        settings.write_dword("result", IDYES);
    }
    on_command(IDC_YES, BN_CLICKED, [this](UINT, WPARAM, LPARAM) -> LRESULT {
        answer(IDYES);
        return 0;
    });
    on_command(IDC_NO, BN_CLICKED, [this](UINT, WPARAM, LPARAM) -> LRESULT {
        answer(IDNO);
        return 0;
    });
}

void generation_done_dlg_t::answer(int button)
{
    // The check box is read before end_dialog closes the dialog.
    settings.write_dword("disabled", item_as<QCheckBox>(IDC_DONT_ASK_AGAIN)->isChecked() ? 1 : 0);
    settings.write_dword("result", static_cast<DWORD>(button));
    end_dialog(button);
}
