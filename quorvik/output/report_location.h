// Where a profile's report is written: the file its export options remember, or the one the
// user chooses for it.
#pragma once

#include "reportcfg/iprofiles.h"

class QWidget;

// Settles the file a profile's report is written to. A profile whose export options hold a
// URL keeps its report, or takes the URL as its report when it names none. Otherwise the user is asked, with the
// profile's name as the offered file, in a dialog owned by `owner` (null for none); the chosen file becomes the
// profile's report, and also its URL when the user keeps "Don't ask me again" checked. Errors: E_POINTER, with words,
// without export options or URL location; E_FAIL "No report file name specified" when the user cancels or nobody can
// answer (the profile is then unchanged); the component's errors.
void decide_report_file(IProfile* profile, QWidget* owner);
