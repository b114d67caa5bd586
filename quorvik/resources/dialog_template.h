// A dialog resource as a table: the dialog's caption, size and style, and one row per control
// with its id, class, caption, position and style. Sizes are in dialog units of the dialog font.
#pragma once

#include <span>
#include <string_view>

#include "platform/wintypes.h"

enum class control_class {
    button, // push button, check box or group box, by style
    edit,
    static_text, // text, bitmap or etched line, by style
    combo_box,
    combo_box_ex, // the extended combo box: a drop-down with an edit field
    list_view,
    progress_bar,
};

// Controls without an id of their own (labels, lines) carry the static id -1.
constexpr int IDC_STATIC = -1;

struct control_template {
    int id;
    control_class kind;
    std::string_view caption;
    int x, y, cx, cy; // dialog units
    DWORD style;
};

struct dialog_template {
    int id;
    std::string_view caption;
    int cx, cy; // dialog units, the client area
    DWORD style;
    std::string_view font;
    int font_size_pt;
    std::span<const control_template> controls;
};

// The dialog resource with this id; throws the Windows error 1814 (resource not found) for an
// unknown id.
const dialog_template& find_dialog_template(int id);
