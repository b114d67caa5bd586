#include "entry/windowed_main.h"

#include <QApplication>

#include <span>

#include "common/export.h"
#include "dialogs/message_box.h"
#include "entry/program.h"
#include "run/windowed_front_end.h"
#include "support/unattended.h"

extern "C" BRIMVALE_EXPORT int quorvik_windowed_main(int argc, char** argv)
{
    const std::span<char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    // Qt sees the program's name only. Its own options take a value (-style VALUE, -platform
    // VALUE, ...), so it would take the profile file for one, or end the process over it; the
    // command line is read from the original arguments instead.
    int qt_argc = 1;
    char* qt_argv[] = { argv[0], nullptr };
    QApplication application(qt_argc, qt_argv);
    QApplication::setApplicationName("quorvik");
    QApplication::setApplicationDisplayName("Brimvale Analyzer");

    const QString platform = QGuiApplication::platformName();
    set_unattended(platform == "offscreen" || platform == "minimal");
    // Unattended, boxes keep the default: "caption: text" on standard error, default answer.
    if (!is_unattended())
        install_qt_message_boxes();
    set_front_end(make_windowed_front_end());
    return run_in_apartment(QApplication::applicationFilePath().toStdString(), arguments);
}
