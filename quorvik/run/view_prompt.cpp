#include "run/view_prompt.h"

#include <QApplication>
#include <QDesktopServices>
#include <QUrl>

#include "platform/bstr.h"
#include "platform/com_error.h"
#include "run/generation_done_dlg.h"
#include "support/unattended.h"

void offer_report(IProfile* profile)
{
    if (is_unattended())
        return;
    generation_done_dlg_t prompt;
    if (prompt.disabled() != 1)
        prompt.do_modal(QApplication::activeWindow());
    if (prompt.result() != IDYES)
        return;
    bstr_t report;
    check(profile->get_report(report.put()));
    // The file is handed over as a URL, never as a command line, and the outcome is not
    // reported: a report without a program to show it is still made.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(report.utf8())));
}
