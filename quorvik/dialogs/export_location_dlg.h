// Asks where a report is written: a Save As dialog with the check box "Don't ask me again,
// always save at this location.", checked when it opens, and without the file type list. The
// windowed front end shows it for decide_report_file (report_location.h).
#pragma once

#include <string_view>

#include "dialogs/file_dialog_impl.h"
#include "output/report_location.h"

class export_location_dlg_t : public file_dialog_impl {
public:
    // `initial_file` is the offered file name, cut to the file name buffer.
    explicit export_location_dlg_t(std::string_view initial_file);

    // The state of the check box when the user confirmed the file.
    bool dont_ask_again { false };
};
