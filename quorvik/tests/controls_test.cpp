// Control calls that fail become errors with the control's text.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QListWidget>
#include <QToolBar>

#include <functional>

#include "dialogs/controls.h"

namespace {

TEST(controls, failed_calls_raise_the_control_error)
{
    QComboBox box;
    QListWidget list;
    QToolBar bar;
    combo_box_ctrl combo(&box);
    list_view_ctrl view(&list);
    tool_bar_ctrl tools(&bar);
    // One item, row or button each, so index 0 exists and 1 or 3 are past the end; 105 is no
    // command of the bar.
    combo.add_string("Last Week");
    view.insert_item(0, "Complete (HTML)", QIcon());
    tools.add_check_group_button(QIcon(), "Large Icons", 106, true);

    struct failure {
        const char* call;
        std::function<void()> run;
        const char* text;
    };
    // The expected text depends on the control class; the list view's is the generic one.
    const failure failures[] = {
        { "select past the items", [&] { combo.set_cur_sel(1); }, "combox_box" },
        { "item data past the items", [&] { combo.get_item_data(5); }, "combox_box" },
        { "no selection", [&] { combo.set_cur_sel(-1), combo.get_cur_sel(); }, "combox_box" },
        { "select a missing item", [&] { view.select_item(3); }, "control error" },
        { "check an unknown command", [&] { tools.check_button(105, true); }, "tool_bar" },
    };
    for (const auto& f : failures) {
        try {
            f.run();
            ADD_FAILURE() << f.call << " did not fail";
        } catch (const ctrl_error& error) {
            EXPECT_STREQ(error.what(), f.text) << f.call;
        }
    }
    // CB_ERRSPACE is an out-of-memory failure, so it raises std::bad_alloc instead of ctrl_error,
    // still with the control's text.
    EXPECT_THROW(check_combo_box(CB_ERRSPACE), std::bad_alloc);
    try {
        check_combo_box(CB_ERRSPACE);
    } catch (const std::bad_alloc& error) {
        EXPECT_STREQ(error.what(), "combo_box");
    }
}

TEST(controls, successful_calls_keep_their_effect)
{
    QComboBox box;
    combo_box_ctrl combo(&box);
    EXPECT_EQ(combo.add_string("Last Week"), 0);
    EXPECT_EQ(combo.add_string("All"), 1);
    // Data is set on row 1 only and read back from the same row.
    combo.set_item_data(1, 1);
    combo.set_cur_sel(1);
    EXPECT_EQ(combo.get_cur_sel(), 1);
    EXPECT_EQ(combo.get_item_data(1), 1);

    QToolBar bar;
    tool_bar_ctrl tools(&bar);
    tools.add_check_group_button(QIcon(), "Large Icons", 106, true);
    tools.add_check_group_button(QIcon(), "Small Icons", 105, false);
    // Both buttons were added as check group buttons with 106 checked, so checking 105 unchecks
    // 106.
    tools.check_button(105, true);
    EXPECT_FALSE(tools.is_button_checked(106)) << "the buttons form one check group";
}

} // namespace
