#include "run/new_report_run.h"

#include <QApplication>

#include "common/utf.h"
#include "dialogs/new_report_dlg.h"
#include "platform/com_error.h"
#include "run/front_end.h"
#include "run/report_runs.h"
#include "support/unattended.h"

namespace {

void save_profiles(IProfiles* profiles, const std::u16string& name)
{
    auto file = com_ptr<IProfiles>(profiles).query<IPersistFile>();
    if (!file)
        throw com_error(E_NOINTERFACE);
    check(file->Save(name.c_str(), FALSE));
}

} // namespace

void run_new_report(template_catalogue_t& catalogue)
{
    // Nobody could fill the dialog in: say so, and end as if it was cancelled.
    if (is_unattended()) {
        refuse_new_report_without_display();
        return;
    }
    new_report_dlg_t dialog(catalogue.profiles.get());
    if (dialog.do_modal(QApplication::activeWindow()) != IDOK)
        return;
    run_report(dialog.new_profile.get());
    // As after a profile-file run: the profile file keeps what the run settled (the report file,
    // and the answer "Don't ask me again" gave), so its menu entry and later runs find them.
    save_profiles(dialog.new_profiles.get(), file_name_to_utf16(dialog.profile_file.native()));
}
