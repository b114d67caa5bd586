// Deciding a profile's report file: nothing is asked while the URL location holds a URL;
// otherwise the Save As dialog with its check box decides the report and, when the box stays
// checked, the URL too.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>

#include "dialogs/export_location_dlg.h"
#include "platform/com_error.h"
#include "resources/resource_ids.h"
#include "support/fake_profile.h"
#include "support/qt_test_support.h"

namespace {

// Each test starts from a fresh temporary folder and a profile named "Weekly" with report
// "old.xml", whose export options point at a URL location; tests change these fields before
// calling decide_report_file.
class export_location_test : public ::testing::Test {
protected:
    export_location_test()
    {
        // An empty URL makes decide_report_file open the Save As dialog; a test that wants the
        // dialog skipped sets a URL first.
        location.url = u"";
        options.location = &location;
        profile.options = &options;
        profile.name = u"Weekly";
        profile.report = u"old.xml";
    }

    // Builds the absolute UTF-16 path of a file in the temporary folder, the form in which
    // profile.report and location.url are compared.
    std::u16string in_folder(const char* name) const { return (folder.path() + "/" + name).toStdU16String(); }

    // What the user sees when the dialog opens, and what the user does there.
    struct seen {
        QString offered_name;
        bool box_checked { false };
        // Visibility defaults to true, so a test expecting the type list hidden passes only when
        // the open dialog reported it hidden.
        bool type_list_visible { true };
        bool type_label_visible { true };
        QString title;
    };
    // Queues a handler for the next modal window, so it must be called before decide_report_file,
    // which blocks inside the dialog; the handler records what the dialog offered before changing
    // anything, then accepts the typed name with Return.
    void user_saves_as(const char* typed_name, bool keep_box_checked, seen* opened = nullptr)
    {
        when_modal([this, typed_name, keep_box_checked, opened](QWidget* modal) {
            auto* dialog = qobject_cast<QFileDialog*>(modal);
            ASSERT_NE(dialog, nullptr);
            // The check box is found by its object name, which is the number of its resource id.
            auto* box = dialog->findChild<QCheckBox*>(QString::number(IDC_DONT_ASK_AGAIN));
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(box, nullptr);
            if (opened) {
                opened->offered_name = name->text();
                opened->box_checked = box->isChecked();
                opened->type_list_visible = dialog->findChild<QWidget*>("fileTypeCombo")->isVisible();
                opened->type_label_visible = dialog->findChild<QWidget*>("fileTypeLabel")->isVisible();
                opened->title = dialog->windowTitle();
                save_screenshot(dialog, "save_location");
            }
            // Points the dialog at the temporary folder so the accepted path is the one in_folder
            // builds.
            dialog->setDirectory(folder.path());
            box->setChecked(keep_box_checked);
            // Clearing first makes the typed text replace the offered profile name instead of
            // adding to it.
            name->clear();
            QTest::keyClicks(name, typed_name);
            QTest::keyClick(name, Qt::Key_Return);
        });
    }

    QTemporaryDir folder;
    fake_url_location location;
    fake_export_options options;
    fake_profile profile;
};

TEST_F(export_location_test, remembered_url_asks_nothing_and_is_the_report_when_none_is_named)
{
    struct url_case {
        std::u16string report;
        std::u16string expected_report;
    };
    const url_case cases[] = {
        { u"old.xml", u"old.xml" },
        { u"", u"/srv/reports/weekly.xml" },
    };
    // The URL is set again on each pass so both cases start from it and can check that it stays
    // unchanged.
    for (const auto& c : cases) {
        location.url = u"/srv/reports/weekly.xml";
        profile.report = c.report;
        bool asked = false;
        // Any modal window that opens sets the flag and is closed, so a dialog would show up as
        // asked being true.
        when_modal([&](QWidget* modal) {
            asked = true;
            modal->close();
        });
        decide_report_file(&profile, nullptr);
        QCoreApplication::processEvents();
        EXPECT_FALSE(asked);
        EXPECT_EQ(profile.report, c.expected_report);
        EXPECT_EQ(location.url, u"/srv/reports/weekly.xml");
    }
}

TEST_F(export_location_test, confirmed_name_gets_xml_and_checked_box_remembers_it)
{
    seen opened;
    // Typing "weekly" with the box kept checked gives "<folder>/weekly.xml" as both the report and
    // the URL.
    user_saves_as("weekly", true, &opened);
    decide_report_file(&profile, nullptr);

    EXPECT_EQ(opened.offered_name, "Weekly") << "the profile's name is offered";
    EXPECT_TRUE(opened.box_checked);
    EXPECT_FALSE(opened.type_list_visible);
    EXPECT_FALSE(opened.type_label_visible);
    EXPECT_EQ(opened.title, "Report file name");
    EXPECT_EQ(profile.report, in_folder("weekly.xml"));
    EXPECT_EQ(location.url, in_folder("weekly.xml"));
}

TEST_F(export_location_test, cleared_box_sets_the_report_only)
{
    user_saves_as("monday.html", false);
    decide_report_file(&profile, nullptr);
    // url_writes of 0 shows that the location was not written at all, not merely written with an
    // empty value.
    EXPECT_EQ(profile.report, in_folder("monday.html")) << "a name with an extension keeps it";
    EXPECT_EQ(location.url, u"");
    EXPECT_EQ(location.url_writes, 0);
}

TEST_F(export_location_test, cancel_fails_and_leaves_the_profile)
{
    // Escape closes the dialog with no name chosen.
    when_modal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    try {
        decide_report_file(&profile, nullptr);
        FAIL() << "a cancelled dialog must fail the generation";
    } catch (const com_error& error) {
        EXPECT_EQ(error.code(), E_FAIL);
        EXPECT_STREQ(error.what(), "No report file name specified");
    }
    // After the failure the report keeps its earlier value.
    EXPECT_EQ(profile.report, u"old.xml");
    EXPECT_EQ(location.url_writes, 0);
}

TEST_F(export_location_test, existing_file_asks_before_the_dialog_closes)
{
    std::ofstream(folder.filePath("weekly.xml").toStdString()) << "<old/>";
    message_box_recorder boxes;
    // Answers are used in order: the first box gets No, the second Yes.
    boxes.answers = { IDNO, IDYES };
    bool open_after_no = false;
    // Runs while a box is shown; at the second box it records whether a modal window is still
    // active, which shows that No left the file dialog open.
    boxes.on_box = [&](const message_box_recorder::box&) {
        if (boxes.boxes.size() == 2)
            open_after_no = QApplication::activeModalWidget() != nullptr;
    };
    // The first Return meets "No" and leaves the dialog open; the second one replaces the file.
    when_modal([this](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        dialog->setDirectory(folder.path());
        for (int attempt = 0; attempt < 2; ++attempt) {
            name->setText("weekly");
            QTest::keyClick(name, Qt::Key_Return);
        }
    });
    decide_report_file(&profile, nullptr);

    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].text, "weekly.xml already exists.\nDo you want to replace it?");
    EXPECT_EQ(boxes.boxes[0].caption, "Report file name");
    EXPECT_EQ(boxes.boxes[0].type, MB_YESNO | MB_ICONWARNING);
    EXPECT_TRUE(open_after_no);
    EXPECT_EQ(profile.report, in_folder("weekly.xml"));
}

TEST_F(export_location_test, long_chosen_path_is_kept_whole)
{
    // Folders here may hold paths far longer than the file name buffer; cutting the path would
    // write the report somewhere else.
    const QString deep = folder.filePath(QString(150, u'd') + "/" + QString(150, u'e'));
    ASSERT_TRUE(QDir().mkpath(deep));
    when_modal([&deep](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        dialog->setDirectory(deep);
        name->setText("weekly");
        QTest::keyClick(name, Qt::Key_Return);
    });
    decide_report_file(&profile, nullptr);
    EXPECT_EQ(profile.report, (deep + "/weekly.xml").toStdU16String());
    EXPECT_EQ(location.url, profile.report);
}

TEST_F(export_location_test, missing_options_or_location_is_an_invalid_pointer)
{
    // Only the location is removed first, so the error must name the missing URL location; after
    // that the options themselves are removed and the message must change to match.
    options.location = nullptr;
    try {
        decide_report_file(&profile, nullptr);
        FAIL();
    } catch (const com_error& error) {
        EXPECT_EQ(error.code(), E_POINTER);
        EXPECT_STREQ(error.what(),
            "the profile's export options have no URL location, so they name no report file (error 0x80004003)");
    }
    profile.options = nullptr;
    try {
        decide_report_file(&profile, nullptr);
        FAIL();
    } catch (const com_error& error) {
        EXPECT_EQ(error.code(), E_POINTER);
        EXPECT_STREQ(error.what(), "the profile has no export options, so it names no report file (error 0x80004003)");
    }
}

} // namespace
