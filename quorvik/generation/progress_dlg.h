// The progress dialog shown while the log parser works: a bar for the current task and one for
// the whole run, a label for each, and Cancel. set_sub_percent also keeps the program alive by
// processing the pending events, so Cancel and repainting work inside the parser's call.
// Invariant: task_start <= task_end; the overall bar shows task_start plus the current task's
// share of its weight.
#pragma once

#include <QPointer>
#include <QProgressBar>

#include <string_view>

#include "dialogs/dialog_impl.h"
#include "run/front_end.h"

class progress_dlg_t : public dialog_impl, public run_progress_base {
public:
    progress_dlg_t();

    // Creates and shows the dialog, owned by `owner`, and disables the owner until end(), which
    // destroys the dialog.
    void begin(QWidget* owner) override;
    void end() override;
    // A new task of `weight` overall units begins, labelled `name`.
    void set_task(std::string_view name, int weight) override;
    // The current task's detail text.
    void set_sub_task(std::string_view text) override;
    // The current task's progress in percent. Raises the COM error E_FAIL "cancelled by user"
    // once the user has cancelled, before anything else happens.
    void set_sub_percent(int percent) override;
    // A warning of the parser: the dialog counts them and shows the latest under the bars.
    void add_warning(std::string_view text) override;
    // The error in the "Brimvale Analyzer" box owned by the window begin() was given, while it
    // lives.
    bool show_error(std::string_view text) override;

    bool is_cancelled() const { return cancelled; }

private:
    // Paints the dialog at once, as the parser gives the event loop no chance to.
    void update_window();

    QPointer<QWidget> owner; // disabled while the run goes on
    QPointer<QProgressBar> overall; // bar 213
    QPointer<QProgressBar> task; // bar 215
    int task_start { 0 }; // overall units
    int task_end { 0 };
    int warning_count { 0 };
    bool cancelled { false };
};
