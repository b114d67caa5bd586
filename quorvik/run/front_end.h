// What a report run shows its user and asks of them. A run without a display has the unattended
// front end, which shows nothing, asks nobody and needs no windowing library at all; the program
// with a display loads the windowed front end (windowed_front_end.h) with its dialogs, and only
// then the libraries they need.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "reportcfg/iprofiles.h"

class QWidget; // the windowed front end's windows; the unattended one never has any
class template_catalogue_t;

// The progress of one parser run, as its user sees it.
class run_progress_base {
public:
    virtual ~run_progress_base() = default;

    // Shows the progress from now on, owned by `owner` (null for none), which is disabled until
    // end().
    virtual void begin(QWidget* owner) = 0;
    virtual void end() = 0;
    // A new task of `weight` overall units begins, labelled `name`.
    virtual void set_task(std::string_view name, int weight) = 0;
    // The current task's detail text.
    virtual void set_sub_task(std::string_view text) = 0;
    // The current task's progress in percent. Raises E_FAIL "cancelled by user" once the user
    // has cancelled.
    virtual void set_sub_percent(int percent) = 0;
    // A warning of the parser, shown beside the progress.
    virtual void add_warning(std::string_view text) = 0;
    // Shows an error of the run in a box owned by the window the run began with; false when it
    // began without one, and nothing was shown.
    virtual bool show_error(std::string_view text) = 0;
};

// The file the user chose for a report, and whether it is the profile's file from now on.
struct chosen_report_file {
    std::string path;
    bool dont_ask_again { false };
};

class front_end_base {
public:
    virtual ~front_end_base() = default;

    // The progress of a parser run, not shown before begin().
    virtual std::unique_ptr<run_progress_base> make_progress() = 0;
    // Asks where a report is written, offering `offered_name`, in a dialog owned by `owner`.
    // Nothing when the user cancels or nobody can answer.
    virtual std::optional<chosen_report_file> ask_report_file(std::string_view offered_name, QWidget* owner) = 0;
    // After a report was made: offers to open it.
    virtual void offer_report(IProfile* profile) = 0;
    // The run without a profile file: the New Report dialog, then the report of the profile it
    // made.
    virtual void run_new_report(template_catalogue_t& catalogue) = 0;
};

// The process's front end: the unattended one until set_front_end installs another.
front_end_base& front_end();
void set_front_end(std::unique_ptr<front_end_base> replacement);

// What a run without a display says when it is asked for the New Report dialog, which nobody
// could fill in; the run then ends as if the dialog was cancelled.
void refuse_new_report_without_display();
