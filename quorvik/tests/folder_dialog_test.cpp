// The folder browser: a chosen folder is the result 1 with its path, cancelling is 2.
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

#include "dialogs/folder_dialog.h"
#include "support/qt_test_support.h"

namespace {

TEST(folder_dialog, chosen_folder_and_cancel)
{
    QTemporaryDir parent;
    ASSERT_TRUE(QDir(parent.path()).mkdir("reports"));
    const QString chosen = parent.filePath("reports");

    // The flag is expected to put the Qt dialog into QFileDialog::Directory mode, which the hook
    // records in folders_only instead of asserting, so the check runs after do_modal returns.
    folder_dialog browser("", BIF_RETURNONLYFSDIRS);
    bool folders_only = false;
    // The action is set up before do_modal, which does not return until the dialog closes, so
    // choosing and accepting must happen from inside the open dialog.
    when_modal([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        folders_only = dialog->fileMode() == QFileDialog::Directory;
        dialog->setDirectory(parent.path());
        dialog->selectFile(chosen);
        // accept is called through the meta-object, as the dialog's own OK would be, so do_modal
        // returns 1 with the selected folder.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    EXPECT_EQ(browser.do_modal(nullptr), 1);
    EXPECT_TRUE(folders_only);
    EXPECT_EQ(browser.chosen_path(), chosen.toStdString());

    folder_dialog cancelled("Pick a folder", BIF_RETURNONLYFSDIRS);
    QString title;
    when_modal([&](QWidget* modal) {
        title = modal->windowTitle();
        // Escape rejects the dialog, so the result is 2 and chosen_path stays empty even though a
        // title was given.
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    EXPECT_EQ(cancelled.do_modal(nullptr), 2);
    EXPECT_EQ(title, "Pick a folder");
    EXPECT_EQ(cancelled.chosen_path(), "");
}

} // namespace
