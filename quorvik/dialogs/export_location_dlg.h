// Asks where a report is written: a Save As dialog with the check box "Don't ask me again,
// always save at this location.", checked when it opens, and without the file type list.
#pragma once

#include <string_view>

#include "dialogs/file_dialog_impl.h"
#include "reportcfg/iprofiles.h"

class export_location_dlg_t : public file_dialog_impl {
public:
    // `initial_file` is the offered file name, cut to the file name buffer.
    explicit export_location_dlg_t(std::string_view initial_file);

    // The state of the check box when the user confirmed the file.
    bool dont_ask_again { false };
};

// Settles the file a profile's report is written to. A profile whose export options hold a
// URL keeps its report, or takes the URL as its report when it names none. Otherwise the user is asked, with the
// profile's name as the offered file, in a dialog owned by `owner` (null for none); the chosen file becomes the
// profile's report, and also its URL when the user keeps "Don't ask me again" checked. Errors: E_POINTER, with words,
// without export options or URL location; E_FAIL "No report file name specified" when the user cancels (the profile is
// then unchanged); the component's errors.
void decide_report_file(IProfile* profile, QWidget* owner);
