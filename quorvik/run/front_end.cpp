/*
 * Holds the process's one front end in a function-local static, starting with the unattended one,
 * whose progress shows nothing and whose questions get no answer. front_end() hands out a
 * reference to it, and set_front_end replaces it.
 */
#include "run/front_end.h"

#include <cstdio>

namespace {

// Shows nothing; nobody can cancel.
class silent_progress final : public run_progress_base {
public:
    void begin(QWidget*) override { }
    void end() override { }
    void set_task(std::string_view, int) override { }
    void set_sub_task(std::string_view) override { }
    void set_sub_percent(int) override { }
    void add_warning(std::string_view) override { }
    // Returns false: nothing was shown.
    bool show_error(std::string_view) override { return false; }
};

class unattended_front_end final : public front_end_base {
public:
    std::unique_ptr<run_progress_base> make_progress() override { return std::make_unique<silent_progress>(); }
    // No answer, so decide_report_file throws E_FAIL unless the profile's URL already names the
    // report.
    std::optional<chosen_report_file> ask_report_file(std::string_view, QWidget*) override { return std::nullopt; }
    void offer_report(IProfile*) override { }
    void run_new_report(template_catalogue_t&) override { refuse_new_report_without_display(); }
};

std::unique_ptr<front_end_base>& installed()
{
    // Created on the first call.
    static std::unique_ptr<front_end_base> current = std::make_unique<unattended_front_end>();
    return current;
}

} // namespace

front_end_base& front_end()
{
    return *installed();
}

void set_front_end(std::unique_ptr<front_end_base> replacement)
{
    // This destroys the previous front end, so a reference taken from front_end() before now
    // points at a destroyed object.
    installed() = std::move(replacement);
}

void refuse_new_report_without_display()
{
    std::fputs("quorvik: no display to show the New Report dialog on; name a profile file to run unattended\n", stderr);
}
