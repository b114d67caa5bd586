/*
 * Implements the front end for runs with a display: each override either builds a dialog object or
 * forwards to the free function of the same name, and the rest of the program reaches it as a
 * front_end_base.
 */
#include "run/windowed_front_end.h"

#include "dialogs/export_location_dlg.h"
#include "generation/progress_dlg.h"
#include "run/new_report_run.h"
#include "run/view_prompt.h"

namespace {

class windowed_front_end final : public front_end_base {
public:
    std::unique_ptr<run_progress_base> make_progress() override { return std::make_unique<progress_dlg_t>(); }

    std::optional<chosen_report_file> ask_report_file(std::string_view offered_name, QWidget* owner) override
    {
        export_location_dlg_t dialog(offered_name);
        // Any result other than IDOK, such as Cancel, gives no file.
        if (dialog.do_modal(owner) != IDOK)
            return std::nullopt;
        return chosen_report_file { dialog.chosen_path(), dialog.dont_ask_again };
    }

    // The leading :: picks the free function from view_prompt.h; without it the call would name
    // this override and recurse.
    void offer_report(IProfile* profile) override { ::offer_report(profile); }

    void run_new_report(template_catalogue_t& catalogue) override { ::run_new_report(catalogue); }
};

} // namespace

std::unique_ptr<front_end_base> make_windowed_front_end()
{
    return std::make_unique<windowed_front_end>();
}
