#include "run/report_runs.h"

#include <QApplication>

#include <cstdio>

#include "common/utf.h"
#include "dialogs/new_report_dlg.h"
#include "platform/com_error.h"
#include "platform/variant.h"
#include "run/profile_lock.h"
#include "support/unattended.h"

void run_profile_file(template_catalogue_t& catalogue, const std::filesystem::path& path)
{
    // Held until the file is written back.
    profile_lock_t lock(path);
    auto file = catalogue.profiles.query<IPersistFile>();
    if (!file)
        throw com_error(E_NOINTERFACE);
    const std::u16string name = to_utf16(path.string());
    check(file->Load(name.c_str(), STGM_READ));

    LONG count = 0;
    check(catalogue.profiles->get_count(&count));
    if (count == 0)
        throw com_error(E_FAIL, "not a valid Brimvale Analyzer profile file");
    com_ptr<IProfile> profile;
    check(catalogue.profiles->item(variant_t(LONG { 0 }).get(), profile.put()));

    run_report(profile.get());
    check(file->Save(name.c_str(), FALSE));
}

void run_new_report(template_catalogue_t& catalogue)
{
    // Nobody could fill the dialog in: say so, and end as if it was cancelled.
    if (is_unattended()) {
        std::fputs(
            "quorvik: no display to show the New Report dialog on; name a profile file to run unattended\n", stderr);
        return;
    }
    new_report_dlg_t dialog(catalogue.profiles.get());
    if (dialog.do_modal(QApplication::activeWindow()) != IDOK)
        return;
    run_report(dialog.new_profile.get());
}
