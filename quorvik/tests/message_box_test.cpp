// The Qt message boxes behind MessageBoxA: buttons and icon from the box type, the answer as
// the button's id, and the owner widget found from its handle.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

#include "dialogs/dialog_impl.h"
#include "dialogs/message_box.h"
#include "resources/resource_ids.h"
#include "support/qt_test_support.h"

namespace {

// Installs the Qt message boxes for MessageBoxA for each test, and clears the hook in the
// destructor so the boxes are not left in place after this fixture.
class message_box_test : public ::testing::Test {
protected:
    message_box_test() { install_qt_message_boxes(); }
    ~message_box_test() override { SetMessageBoxHook(nullptr, nullptr, nullptr); }
};

TEST_F(message_box_test, answers_with_the_clicked_button)
{
    // One row per box: the MB_ flags passed in, the button the hook clicks, the Qt icon the flags
    // should give, and the id MessageBoxA should return.
    struct box_case {
        UINT type;
        QMessageBox::StandardButton click;
        QMessageBox::Icon icon;
        int answer;
    };
    // Covers each icon flag once; the two OKCANCEL rows differ only in the clicked button, showing
    // the answer follows the click (Cancel gives IDCANCEL, Ok gives IDOK) rather than the button
    // set.
    const box_case cases[] = {
        { MB_YESNO | MB_ICONINFORMATION, QMessageBox::No, QMessageBox::Information, IDNO },
        { MB_YESNO | MB_ICONWARNING, QMessageBox::Yes, QMessageBox::Warning, IDYES },
        { MB_OK | MB_ICONERROR, QMessageBox::Ok, QMessageBox::Critical, IDOK },
        { MB_OKCANCEL | MB_ICONQUESTION, QMessageBox::Cancel, QMessageBox::Question, IDCANCEL },
        { MB_OKCANCEL | MB_ICONQUESTION, QMessageBox::Ok, QMessageBox::Question, IDOK },
    };
    for (const auto& c : cases) {
        QString text, title;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        when_modal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_NE(box, nullptr);
            text = box->text();
            title = box->windowTitle();
            icon = box->icon();
            // The button must exist before it is clicked, which also checks that the flags
            // produced that button set, such as No for MB_YESNO.
            ASSERT_NE(box->button(c.click), nullptr);
            QTest::mouseClick(box->button(c.click), Qt::LeftButton);
        });
        EXPECT_EQ(MessageBoxA(nullptr, "Folder does not exits, create?", "Confirm", c.type), c.answer) << c.type;
        EXPECT_EQ(text, "Folder does not exits, create?");
        EXPECT_EQ(title, "Confirm");
        EXPECT_EQ(icon, c.icon) << c.type;
    }
}

TEST_F(message_box_test, box_is_owned_by_the_dialog_behind_the_handle)
{
    // A real dialog is created and shown, so its handle belongs to a live widget the box can be
    // parented to.
    dialog_impl dialog(IDD_GENERATION_DONE);
    dialog.create(nullptr);
    dialog.show();
    QWidget* owner = nullptr;
    when_modal([&](QWidget* modal) {
        owner = modal->parentWidget();
        // Return activates the box's default button and closes it, so MessageBoxA returns.
        QTest::keyClick(modal, Qt::Key_Return);
    });
    MessageBoxA(dialog.handle(), "disk full", "Unexpected Error", MB_ICONERROR);
    // The owner is the dialog's top-level window, found from the handle passed to MessageBoxA.
    EXPECT_EQ(owner, dialog.window());

    // A handle that is no live widget gives a box without owner instead of a crash.
    EXPECT_EQ(from_hwnd(reinterpret_cast<HWND>(&owner)), nullptr);
}

} // namespace
