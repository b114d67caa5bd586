/*
 * Adapts Qt list, combo box and toolbar widgets to calls that report failure the way the system's
 * controls do, through their results. Each wrapper turns an out-of-range index or an unknown
 * command into a failing result and passes it to the matching check, which raises ctrl_error, or
 * combo_box_space_error for CB_ERRSPACE. Text arrives as UTF-8 and is converted to QString.
 */
#include "dialogs/controls.h"

#include <QAction>
#include <QActionGroup>

namespace {

QString from_utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

LRESULT check_list_view(LRESULT result)
{
    // Zero, which a false converted to LRESULT becomes, is the failure value.
    if (!result)
        throw ctrl_error("control error");
    return result;
}

LRESULT check_tool_bar(LRESULT result)
{
    if (result == 0)
        throw ctrl_error("tool_bar");
    return result;
}

LRESULT check_combo_box(LRESULT result)
{
    if (result == CB_ERRSPACE)
        throw combo_box_space_error();
    if (result == CB_ERR)
        throw ctrl_error("combox_box");
    return result;
}

int combo_box_ctrl::add_string(std::string_view text)
{
    box->addItem(from_utf8(text));
    // The new item is the last one, so its position is count - 1.
    return static_cast<int>(check_combo_box(box->count() - 1));
}

void combo_box_ctrl::set_cur_sel(int index)
{
    // -1 is let through because setCurrentIndex(-1) clears the selection; any other invalid index
    // raises the combo box error before the widget is touched.
    if (index < -1 || index >= box->count())
        check_combo_box(CB_ERR);
    box->setCurrentIndex(index);
}

int combo_box_ctrl::get_cur_sel() const
{
    // currentIndex is -1 when nothing is selected, which equals CB_ERR and so raises an error.
    return static_cast<int>(check_combo_box(box->currentIndex()));
}

void combo_box_ctrl::set_item_data(int index, LONG_PTR data)
{
    if (index < 0 || index >= box->count())
        check_combo_box(CB_ERR);
    // Data is stored as a qlonglong and read back at the same width.
    box->setItemData(index, QVariant::fromValue(static_cast<qlonglong>(data)));
}

LONG_PTR combo_box_ctrl::get_item_data(int index) const
{
    if (index < 0 || index >= box->count())
        check_combo_box(CB_ERR);
    return static_cast<LONG_PTR>(box->itemData(index).toLongLong());
}

int list_view_ctrl::insert_item(int index, std::string_view text, const QIcon& icon)
{
    // A negative index or one past the end appends: with 3 items, index 7 inserts at 3 and returns
    // 3.
    const int position = index < 0 || index > list->count() ? list->count() : index;
    list->insertItem(position, new QListWidgetItem(icon, from_utf8(text)));
    return position;
}

void list_view_ctrl::select_item(int index)
{
    QListWidgetItem* item = list->item(index);
    check_list_view(item != nullptr);
    list->setCurrentItem(item);
    item->setSelected(true);
}

int list_view_ctrl::selected_item() const
{
    const auto selected = list->selectedItems();
    // With several selected items only the first in the list's selection order is reported.
    return selected.isEmpty() ? -1 : list->row(selected.front());
}

QAction* tool_bar_ctrl::find(int command) const
{
    // Buttons are matched by the command stored in their data; the first match wins.
    for (QAction* action : bar->actions())
        if (action->data().toInt() == command)
            return action;
    return nullptr;
}

void tool_bar_ctrl::add_check_group_button(const QIcon& icon, std::string_view text, int command, bool checked)
{
    // All check-group buttons of a toolbar share one exclusive group, created on first use, so
    // checking one unchecks the others.
    auto* group = bar->findChild<QActionGroup*>();
    if (!group) {
        group = new QActionGroup(bar);
        group->setExclusive(true);
    }
    QAction* action = bar->addAction(icon, from_utf8(text));
    // The command stored here is what find later matches against.
    action->setData(command);
    action->setCheckable(true);
    action->setChecked(checked);
    // No text rows: the label serves as the tooltip.
    action->setToolTip(from_utf8(text));
    group->addAction(action);
}

void tool_bar_ctrl::check_button(int command, bool checked)
{
    QAction* action = find(command);
    check_tool_bar(action != nullptr);
    action->setChecked(checked);
}

bool tool_bar_ctrl::is_button_checked(int command) const
{
    QAction* action = find(command);
    check_tool_bar(action != nullptr);
    return action->isChecked();
}
