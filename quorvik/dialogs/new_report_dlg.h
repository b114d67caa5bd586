// The New Report dialog: the user picks a report template of the catalogue, a name, a location
// folder and a time range (and, for an HTML template, tabbed pages). OK builds a new profile
// from the template, saves it as the profile file <location>/<name>.quorvik, leaves a desktop
// entry that runs it in the "Report Profiles" folder of the program group, remembers the
// location in the history of recent locations and closes; the caller then makes the report of
// new_profile. A failure of OK shows the "Unexpected Error" box and leaves the dialog open;
// what was done before the failure stays done.
#pragma once

#include <QPixmap>

#include <filesystem>
#include <string>

#include "dialogs/dialog_impl.h"
#include "platform/com_ptr.h"
#include "reportcfg/iprofiles.h"

class QComboBox;
class QListWidget;
class QToolBar;

class new_report_dlg_t : public dialog_impl {
public:
    // `catalogue` is the template catalogue's collection; `program_file` is what the desktop
    // entry starts (the running program when empty).
    explicit new_report_dlg_t(IProfiles* catalogue, std::filesystem::path program_file = {});

    // Set by OK: the collection saved as the profile file, its one profile, and the file.
    com_ptr<IProfiles> new_profiles;
    com_ptr<IProfile> new_profile;
    std::filesystem::path profile_file;

    // The picture the preview shows now.
    const QPixmap& preview() const { return preview_picture; }

private:
    void init_dialog();
    void fill_location_box();
    void fill_time_ranges();
    void create_tool_bar();
    void fill_template_list();

    void selection_changed();
    void update_preview(IProfile* template_profile);
    void update_ok_button();
    void set_view(int command);
    void browse();
    void create_report();

    // The catalogue profile the list has selected, or null.
    com_ptr<IProfile> selected_template() const;

    com_ptr<IProfiles> catalogue;
    std::filesystem::path program_file;
    QPixmap preview_picture;
    QListWidget* list { nullptr };
    QComboBox* location_box { nullptr };
    QComboBox* time_range_box { nullptr };
    QToolBar* tool_bar { nullptr };
};

// Whether a template makes HTML: a template without export options counts as HTML; otherwise
// its format options (E_POINTER when missing) decide.
bool is_html_template(IProfile* template_profile);

// A template's folder: the root directory joined with the template's folder, "templates" when
// the template names none.
std::filesystem::path template_folder(const std::filesystem::path& root, IProfile* template_profile);

// The folder a typed location names, as an absolute path: a leading "~" is the home folder
// ($HOME), and a relative path is taken from the current folder. The profile file, its menu
// entry and the history then name the same folder wherever they are used from.
std::filesystem::path absolute_location(const std::string& text);

// Puts `location` first in the history of recent locations (the values "0" to "4" of the key
// Software\Brimvale Analyzer\NewReportDialog), dropping its older entry (compared exactly,
// letter case included) and the sixth.
void update_location_history(const std::string& location);
