// The folder browser: Qt's own folder chooser in place of the system's.
#pragma once

#include <QFileDialog>
#include <QPointer>

#include <string>
#include <string_view>

#include "dialogs/messages.h"

class QWidget;

// Browser options at their system numbers.
constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;

class folder_dialog {
public:
    // An empty title gives the browser's own.
    folder_dialog(std::string_view title, UINT options);
    ~folder_dialog();

    // 1 when a folder was chosen, 2 otherwise.
    INT_PTR do_modal(QWidget* owner);
    const std::string& chosen_path() const { return path; }
    // The browser while it is open, else null.
    QFileDialog* browser() const { return dialog.data(); }

private:
    std::string title;
    UINT options;
    std::string path;
    QPointer<QFileDialog> dialog;
};
