// The progress dialog: bar arithmetic over tasks of given weights, Cancel between percent events,
// and the event pump inside set_sub_percent.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <vector>

#include "generation/progress_dlg.h"
#include "platform/com_error.h"
#include "resources/resource_ids.h"
#include "support/qt_test_support.h"

namespace {

class progress_dlg_test : public ::testing::Test {
protected:
    progress_dlg_test()
    {
        dialog.create(nullptr);
        dialog.show();
    }

    int overall() const { return dialog.item_as<QProgressBar>(IDC_PROGRESS_OVERALL)->value(); }
    int task() const { return dialog.item_as<QProgressBar>(IDC_PROGRESS_TASK)->value(); }
    QString label(int id) const { return dialog.item_as<QLabel>(id)->text(); }

    progress_dlg_t dialog;
};

struct step {
    int weight; // a new task of this weight, or 0 to stay in the current one
    int percent; // then the current task's progress
    int overall; // the overall bar afterwards
};

struct arithmetic_case {
    const char* name;
    std::vector<step> steps;
};

TEST_F(progress_dlg_test, overall_bar_follows_task_weights)
{
    const arithmetic_case cases[] = {
        { "halves", { { 50, 100, 50 }, { 50, 10, 55 }, { 0, 100, 100 } } },
        { "thirty thirty forty", { { 30, 100, 30 }, { 30, 50, 45 }, { 0, 100, 60 }, { 40, 100, 100 } } },
        // Past 100 the bar stays at its maximum instead of ignoring the position.
        { "sum over 100", { { 80, 100, 80 }, { 60, 50, 100 }, { 0, 100, 100 } } },
        { "truncates toward zero", { { 7, 50, 3 }, { 0, 99, 6 } } },
    };
    for (const auto& c : cases) {
        progress_dlg_t fresh;
        fresh.create(nullptr);
        auto* overall_bar = fresh.item_as<QProgressBar>(IDC_PROGRESS_OVERALL);
        auto* task_bar = fresh.item_as<QProgressBar>(IDC_PROGRESS_TASK);
        for (const auto& s : c.steps) {
            if (s.weight != 0)
                fresh.set_task("task", s.weight);
            fresh.set_sub_percent(s.percent);
            EXPECT_EQ(overall_bar->value(), s.overall) << c.name << " at " << s.percent << "%";
            EXPECT_EQ(task_bar->value(), s.percent) << c.name;
        }
    }
}

TEST_F(progress_dlg_test, texts_start_as_in_the_resource_and_follow_the_tasks)
{
    EXPECT_EQ(label(IDC_PROGRESS_SUB_TEXT), "Scanning file ***.log...");
    EXPECT_EQ(label(IDC_PROGRESS_TASK_NAME), "Over all progress:");
    EXPECT_EQ(dialog.window()->windowTitle(), "Progress");
    dialog.set_task("Reading logs", 50);
    dialog.set_sub_task("access.log");
    EXPECT_EQ(label(IDC_PROGRESS_TASK_NAME), "Reading logs");
    EXPECT_EQ(label(IDC_PROGRESS_SUB_TEXT), "access.log");
    save_screenshot(dialog.window(), "progress");
}

TEST_F(progress_dlg_test, cancel_waits_for_the_next_percent_and_keeps_the_bars)
{
    dialog.set_task("Reading logs", 50);
    dialog.set_sub_percent(40);
    QTest::mouseClick(dialog.item_as<QPushButton>(IDC_CANCEL), Qt::LeftButton);
    EXPECT_TRUE(dialog.is_cancelled());
    EXPECT_TRUE(dialog.window()->isVisible()) << "Cancel only marks the run";

    try {
        dialog.set_sub_percent(80);
        FAIL() << "a cancelled run must fail at the next percent";
    } catch (const com_error& error) {
        EXPECT_EQ(error.code(), E_FAIL);
        EXPECT_STREQ(error.what(), "cancelled by user");
    }
    EXPECT_EQ(task(), 40);
    EXPECT_EQ(overall(), 20);

    // Only the percent fails after a cancel.
    dialog.set_task("Writing", 50);
    dialog.set_sub_task("report.xml");
    EXPECT_EQ(label(IDC_PROGRESS_TASK_NAME), "Writing");
    EXPECT_THROW(dialog.set_sub_percent(10), com_error);
}

TEST_F(progress_dlg_test, percent_event_pumps_a_pending_cancel)
{
    dialog.set_task("Reading logs", 100);
    // A click still in the queue is handled inside the percent event; that event still moves
    // the bars and the next one fails.
    QMetaObject::invokeMethod(dialog.item_as<QPushButton>(IDC_CANCEL), "click", Qt::QueuedConnection);
    EXPECT_FALSE(dialog.is_cancelled());
    dialog.set_sub_percent(30);
    EXPECT_TRUE(dialog.is_cancelled());
    EXPECT_EQ(overall(), 30);
    EXPECT_THROW(dialog.set_sub_percent(60), com_error);
    EXPECT_EQ(overall(), 30);
}

TEST_F(progress_dlg_test, escape_and_close_box_cancel_without_closing)
{
    QTest::keyClick(dialog.window(), Qt::Key_Escape);
    EXPECT_TRUE(dialog.is_cancelled());
    EXPECT_TRUE(dialog.window()->isVisible());

    progress_dlg_t other;
    other.create(nullptr);
    other.show();
    other.window()->close();
    EXPECT_TRUE(other.is_cancelled());
    EXPECT_TRUE(other.window()->isVisible());
}

} // namespace
