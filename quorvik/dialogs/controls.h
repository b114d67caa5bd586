// Control wrappers that turn a failed control call into an error, as the system's controls
// report failure through their results: a list view call that fails gives "control error", a
// toolbar call "tool_bar", a combo box call "combox_box", and a combo box out of memory an
// allocation failure "combo_box".
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QToolBar>

#include <new>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/wintypes.h"

class ctrl_error : public std::runtime_error {
public:
    explicit ctrl_error(const char* text)
        : std::runtime_error(text)
    {
    }
};

// The allocation failure of a combo box that ran out of space.
class combo_box_space_error : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "combo_box"; }
};

// Results of the system's combo box messages.
constexpr LRESULT CB_ERR = -1;
constexpr LRESULT CB_ERRSPACE = -2;

// The checks: each passes the result through, or raises the control's error.
LRESULT check_list_view(LRESULT result); // false is failure
LRESULT check_tool_bar(LRESULT result); // 0 is failure
LRESULT check_combo_box(LRESULT result); // CB_ERR and CB_ERRSPACE are failures

class combo_box_ctrl {
public:
    explicit combo_box_ctrl(QComboBox* box)
        : box(box)
    {
    }

    // Appends an item and returns its position.
    int add_string(std::string_view text);
    // Selects a position; -1 clears the selection. An index past the items is an error.
    void set_cur_sel(int index);
    // The selected position; an error when nothing is selected.
    int get_cur_sel() const;
    void set_item_data(int index, LONG_PTR data);
    LONG_PTR get_item_data(int index) const;
    int get_count() const { return box->count(); }

private:
    QComboBox* box;
};

class list_view_ctrl {
public:
    explicit list_view_ctrl(QListWidget* list)
        : list(list)
    {
    }

    // Inserts an item at a position (at the end when past the items) and returns its position.
    int insert_item(int index, std::string_view text, const QIcon& icon);
    // Selects and focuses an item; an index outside the items is an error.
    void select_item(int index);
    // The selected position, or -1 without a selection.
    int selected_item() const;
    int item_count() const { return list->count(); }

private:
    QListWidget* list;
};

class tool_bar_ctrl {
public:
    explicit tool_bar_ctrl(QToolBar* bar)
        : bar(bar)
    {
    }

    // Adds a checkable button of an exclusive group, sending the command `command` when clicked.
    void add_check_group_button(const QIcon& icon, std::string_view text, int command, bool checked);
    // Checks the button of a command; an unknown command is an error.
    void check_button(int command, bool checked);
    bool is_button_checked(int command) const;

private:
    QAction* find(int command) const;

    QToolBar* bar;
};
