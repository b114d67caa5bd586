#include "run/generation_done_dlg.h"

#include <QCheckBox>

#include "resources/resource_ids.h"

generation_done_dlg_t::generation_done_dlg_t()
    : dialog_impl(IDD_GENERATION_DONE)
    , settings(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer\\GenerationDoneDialog",
          registry_key_t::disposition::create_missing)
{
    if (!settings.has_value("disabled")) {
        settings.set_dword("disabled", 0);
        settings.set_dword("result", IDYES);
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
    settings.set_dword("disabled", item_as<QCheckBox>(IDC_DONT_ASK_AGAIN)->isChecked() ? 1 : 0);
    settings.set_dword("result", static_cast<DWORD>(button));
    end_dialog(button);
}
