/*
 * Shows Qt's non-native file dialog in folder mode and keeps the chosen folder in path. When
 * unattended, it returns 2 without showing anything.
 */
#include "dialogs/folder_dialog.h"

#include "support/unattended.h"

folder_dialog::folder_dialog(std::string_view title, UINT options)
    : title(title)
    , options(options)
{
}

folder_dialog::~folder_dialog()
{
    delete dialog.data();
}

INT_PTR folder_dialog::do_modal(QWidget* owner)
{
    if (is_unattended())
        return 2;
    auto* browser = new QFileDialog(owner);
    dialog = browser;
    browser->setOption(QFileDialog::DontUseNativeDialog);
    browser->setFileMode(QFileDialog::Directory);
    // Only file-system folders can be chosen here, so BIF_RETURNONLYFSDIRS needs nothing more.
    browser->setOption(QFileDialog::ShowDirsOnly);
    if (!title.empty())
        browser->setWindowTitle(QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    // An accepted dialog with no selection counts as cancelled, and path keeps its earlier value.
    const bool chosen = browser->exec() == QDialog::Accepted && !browser->selectedFiles().value(0).isEmpty();
    if (chosen)
        path = browser->selectedFiles().value(0).toStdString();
    // Deleting the browser makes the QPointer null, so browser() returns null after the dialog
    // closes.
    delete browser;
    return chosen ? 1 : 2;
}
