// The dialog framework: dialogs built from their resource tables, routing to the first
// matching handler, the error box for a failing handler, and how modal dialogs end.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <stdexcept>

#include "common/win32_error.h"
#include "dialogs/dialog_builder.h"
#include "dialogs/dialog_impl.h"
#include "resources/dialog_template.h"
#include "resources/resource_ids.h"
#include "support/qt_test_support.h"

namespace {

// Every control of every dialog is found by its id where its table row puts it, lies inside
// the dialog, and shows its whole caption.
TEST(dialog_impl, controls_sit_where_the_resource_puts_them)
{
    // Each dialog is also saved as a screenshot named by its id, to see a failing layout.
    for (int id : { IDD_PROGRESS, IDD_NEW_REPORT, IDD_GENERATION_DONE }) {
        const dialog_template& resource = find_dialog_template(id);
        dialog_impl dialog(id);
        dialog.create(nullptr);
        dialog.show();
        save_screenshot(dialog.window(), "dialog_" + std::to_string(id));
        const dialog_units units(dialog.window()->font());
        // A zero base unit would map every position and size to 0 and let all the checks below
        // pass without meaning anything.
        ASSERT_GT(units.base_x(), 0);
        const QRect client(QPoint(0, 0), dialog.window()->size());
        // The client size must equal the table's width and height converted from dialog units to
        // pixels.
        EXPECT_EQ(client.size(), QSize(units.x(resource.cx), units.y(resource.cy))) << id;
        for (const auto& control : resource.controls) {
            // Labels are found by their type below instead, since the static id does not single
            // out one control.
            if (control.id == IDC_STATIC)
                continue; // labels are checked below
            QWidget* widget = dialog.item(control.id);
            const QString where = QStringLiteral("dialog %1 control %2").arg(id).arg(control.id);
            EXPECT_EQ(widget->pos(), QPoint(units.x(control.x), units.y(control.y))) << where.toStdString();
            // A one-line caption may widen its control; nothing else changes a control's width.
            if (qobject_cast<QCheckBox*>(widget)) {
                EXPECT_GE(widget->width(), units.x(control.cx)) << where.toStdString();
            } else {
                EXPECT_EQ(widget->width(), units.x(control.cx)) << where.toStdString();
            }
            EXPECT_TRUE(client.contains(widget->geometry())) << where.toStdString();
            if (auto* box = qobject_cast<QCheckBox*>(widget)) {
                EXPECT_LE(box->sizeHint().width(), widget->width()) << "caption cut off: " << where.toStdString();
            } else if (auto* button = qobject_cast<QPushButton*>(widget)) {
                // The "&" marks a mnemonic and is not drawn, so it is removed before measuring;
                // the 8 pixels leave room for the button's frame.
                EXPECT_LT(button->fontMetrics().horizontalAdvance(button->text().remove(u'&')), widget->width() - 8)
                    << "caption cut off: " << where.toStdString();
            }
        }
        for (auto* label : dialog.window()->findChildren<QLabel*>()) {
            // Empty labels are skipped, and so are wrapping labels already at least two lines
            // high, whose text may be wider than one line.
            if (label->text().isEmpty() || (label->wordWrap() && label->height() >= 2 * label->fontMetrics().height()))
                continue;
            QString shown = label->text();
            shown.remove(u'&');
            EXPECT_LE(label->fontMetrics().horizontalAdvance(shown), label->width())
                << "label cut off: " << shown.toStdString();
        }
    }
}

TEST(dialog_impl, table_styles_set_state_and_kind)
{
    dialog_impl dialog(IDD_NEW_REPORT);
    dialog.create(nullptr);
    // OK starts disabled and is the default button; the tabbed-pages row is built as a check box
    // and the title comes from the table.
    EXPECT_FALSE(dialog.item(IDC_OK)->isEnabled()) << "OK starts disabled";
    EXPECT_TRUE(dialog.item_as<QPushButton>(IDC_OK)->isDefault());
    EXPECT_NE(qobject_cast<QCheckBox*>(dialog.item(IDC_TABBED_PAGES)), nullptr);
    EXPECT_EQ(dialog.window()->windowTitle(), "New Brimvale Report");

    dialog_impl prompt(IDD_GENERATION_DONE);
    prompt.create(nullptr);
    // The view prompt is built without a close box, while the New Report dialog keeps one.
    EXPECT_FALSE(prompt.window()->windowFlags().testFlag(Qt::WindowCloseButtonHint)) << "no close box";
    EXPECT_TRUE(dialog.window()->windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

TEST(dialog_impl, unknown_resource_and_missing_control_raise_the_windows_error)
{
    // Constructing the object touches no resource; only create looks the id up and raises.
    dialog_impl unknown(999);
    try {
        unknown.create(nullptr);
        FAIL() << "no dialog 999";
    } catch (const win32_error& error) {
        EXPECT_EQ(error.code(), 1814);
    }
    dialog_impl dialog(IDD_PROGRESS);
    dialog.create(nullptr);
    // A missing control id raises instead of returning null.
    EXPECT_THROW(dialog.item(4711), win32_error);
}

// Handlers match on control id and notification code together; the first registered match wins.
TEST(dialog_impl, first_matching_handler_handles_the_message)
{
    dialog_impl dialog(IDD_GENERATION_DONE);
    std::vector<std::string> calls;
    dialog.on_command(IDC_YES, EN_CHANGE, [&](UINT, WPARAM, LPARAM) -> LRESULT {
        calls.push_back("yes/change");
        return 1;
    });
    dialog.on_command(IDC_YES, BN_CLICKED, [&](UINT, WPARAM, LPARAM) -> LRESULT {
        calls.push_back("yes/clicked first");
        return 2;
    });
    dialog.on_command(IDC_YES, BN_CLICKED, [&](UINT, WPARAM, LPARAM) -> LRESULT {
        calls.push_back("yes/clicked second");
        return 3;
    });
    dialog.on_notify(IDC_YES, LVN_ITEMCHANGED, [&](UINT, WPARAM, LPARAM) -> LRESULT {
        calls.push_back("yes/notify");
        return 4;
    });
    dialog.create(nullptr);

    QTest::mouseClick(dialog.item_as<QPushButton>(IDC_YES), Qt::LeftButton);
    // The click reaches only the first BN_CLICKED handler: not the second, and not the EN_CHANGE
    // one of the same control.
    EXPECT_EQ(calls, std::vector<std::string> { "yes/clicked first" });
    // send_command and send_notify return the handler's result, or nullopt when no handler
    // matches.
    EXPECT_EQ(dialog.send_command(IDC_YES, EN_CHANGE), 1);
    EXPECT_EQ(dialog.send_notify(IDC_YES, LVN_ITEMCHANGED), 4);
    EXPECT_EQ(dialog.send_command(IDC_NO, BN_CLICKED), std::nullopt) << "no handler accepts it";
    EXPECT_EQ(dialog.send_notify(IDC_YES, CDN_FILEOK), std::nullopt);
}

TEST(dialog_impl, failing_handler_shows_error_box_and_dialog_stays_open)
{
    message_box_recorder boxes;
    dialog_impl dialog(IDD_GENERATION_DONE);
    // The throwing handler is registered first, so a click on No shows its error.
    dialog.on_command(
        IDC_NO, BN_CLICKED, [](UINT, WPARAM, LPARAM) -> LRESULT { throw std::runtime_error("disk full"); });
    dialog.on_command(IDC_NO, BN_CLICKED, [](UINT, WPARAM, LPARAM) -> LRESULT { return 9; });
    dialog.on_command(IDC_YES, BN_CLICKED, [&](UINT, WPARAM, LPARAM) -> LRESULT {
        dialog.end_dialog(IDC_YES);
        return 0;
    });
    // The lambda runs once the modal loop shows the dialog: No fails and leaves it open, Yes ends
    // it.
    when_modal([&](QWidget* modal) {
        QTest::mouseClick(modal->findChild<QPushButton*>(QString::number(IDC_NO)), Qt::LeftButton);
        EXPECT_TRUE(modal->isVisible());
        QTest::mouseClick(modal->findChild<QPushButton*>(QString::number(IDC_YES)), Qt::LeftButton);
    });
    // do_modal returns the code passed to end_dialog.
    EXPECT_EQ(dialog.do_modal(nullptr), IDC_YES);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Unexpected Error");
    EXPECT_EQ(boxes.boxes[0].text, "disk full");
    EXPECT_EQ(boxes.boxes[0].type, MB_ICONSTOP);
    // The error box is owned by the dialog, not shown without a parent.
    EXPECT_NE(boxes.boxes[0].owner, nullptr) << "the box is owned by the dialog";
    EXPECT_EQ(dialog.window(), nullptr) << "the window is gone after the modal run";
}

TEST(dialog_impl, exceptions_outside_the_standard_family_pass_on)
{
    message_box_recorder boxes;
    dialog_impl dialog(IDD_GENERATION_DONE);
    // 42 is not a std::exception, so no box is shown and it leaves send_command unchanged.
    dialog.on_command(IDC_NO, BN_CLICKED, [](UINT, WPARAM, LPARAM) -> LRESULT { throw 42; });
    dialog.create(nullptr);
    EXPECT_THROW(dialog.send_command(IDC_NO, BN_CLICKED), int);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST(dialog_impl, escape_sends_cancel_and_only_a_handler_ends_the_dialog)
{
    // Without a Cancel handler Escape does nothing: the view prompt ends only by its buttons.
    dialog_impl prompt(IDD_GENERATION_DONE);
    int cancels = 0;
    // The handler only counts; it never calls end_dialog.
    prompt.on_command(IDC_CANCEL, BN_CLICKED, [&](UINT, WPARAM, LPARAM) -> LRESULT { return ++cancels; });
    prompt.create(nullptr);
    prompt.show();
    QTest::keyClick(prompt.window(), Qt::Key_Escape);
    prompt.window()->close();
    // Escape and closing the window each send one Cancel command, hence two, yet the window stays
    // visible because no handler ended it.
    EXPECT_EQ(cancels, 2);
    EXPECT_TRUE(prompt.window()->isVisible());

    dialog_impl progress(IDD_PROGRESS);
    progress.on_command(IDC_CANCEL, BN_CLICKED, [&](UINT, WPARAM, LPARAM) -> LRESULT {
        progress.end_dialog(IDC_CANCEL);
        return 0;
    });
    // Here the Cancel handler ends the dialog, so Escape alone finishes the modal run with
    // IDC_CANCEL.
    when_modal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    EXPECT_EQ(progress.do_modal(nullptr), IDC_CANCEL);
}

} // namespace
