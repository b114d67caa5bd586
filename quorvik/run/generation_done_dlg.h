// The view prompt after a report was made: "Report generation done, would you like to view the
// report?" with Yes, No and "Don't ask me again.". Its settings live in the registry key
// Software\Brimvale Analyzer\GenerationDoneDialog: "disabled" (1: do not ask, use "result") and
// "result" (the last answer, IDYES or IDNO), both REG_DWORD. Only Yes and No end the dialog;
// it has no close box and ignores Escape.
#pragma once

#include "dialogs/dialog_impl.h"
#include "platform/registry_key.h"

class generation_done_dlg_t : public dialog_impl {
public:
    // Opens the settings, creating the key and writing "disabled" 0 and "result" IDYES when
    // "disabled" is missing. Registry failures raise the Windows error.
    generation_done_dlg_t();

    // The stored settings; a missing value or one of another type raises the Windows error.
    DWORD disabled() const { return settings.read_dword("disabled"); }
    DWORD result() const { return settings.read_dword("result"); }

private:
    // Stores the answer and the check box, then ends the dialog with the answer.
    void answer(int button);

    registry_key_t settings;
};
