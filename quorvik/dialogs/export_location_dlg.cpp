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
        return 0;
    });
}

void decide_report_file(IProfile* profile, QWidget* owner)
{
    com_ptr<IExportOptions> options;
    check(profile->get_export_options(options.put()));
    if (!options)
        throw com_error(E_POINTER, "the profile has no export options, so it names no report file (error 0x80004003)");
    com_ptr<IProtectedURL> location;
    check(options->get_urllocation(location.put()));
    if (!location)
        throw com_error(E_POINTER,
            "the profile's export options have no URL location, so they name no report file (error 0x80004003)");
    bstr_t url;
    check(location->get_url(url.put()));
    if (!url.empty()) {
        // The URL is the report file remembered for good; a profile that names no report of its
        // own (one written by hand, say) makes its report there.
        bstr_t report;
        check(profile->get_report(report.put()));
        if (report.empty())
            check(profile->put_report(url.get()));
        return;
    }

    bstr_t name;
    check(profile->get_name(name.put()));
    export_location_dlg_t dialog(name.utf8());
    if (dialog.do_modal(owner) != IDOK)
        throw com_error(E_FAIL, "No report file name specified");
    const bstr_t path = make_bstr(dialog.chosen_path());
    if (dialog.dont_ask_again)
        check(location->put_url(path.get()));
    check(profile->put_report(path.get()));
}
