// The quorvik program: makes one report and ends.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <span>

#include "dialogs/message_box.h"
#include "entry/program.h"
#include "platform/com.h"
#include "support/unattended.h"

namespace {

bool has_environment(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

int main(int argc, char** argv)
{
    // Without any display Qt would end the process; the offscreen platform lets the program
    // run from scripts and schedulers instead.
    if (!has_environment("QT_QPA_PLATFORM") && !has_environment("DISPLAY") && !has_environment("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication application(argc, argv);
    QApplication::setApplicationName("quorvik");
    QApplication::setApplicationDisplayName("Brimvale Analyzer");

    const QString platform = QGuiApplication::platformName();
    set_unattended(platform == "offscreen" || platform == "minimal");
    // Unattended, boxes keep the default: "caption: text" on standard error, default answer.
    if (!is_unattended())
        install_qt_message_boxes();

    if (FAILED(CoInitialize(nullptr))) {
        std::fputs("quorvik: the object runtime cannot start\n", stderr);
        return exit_error;
    }
    // Qt has taken its own options (-platform, -style, ...) out of argv.
    const int result = run_program(QApplication::applicationFilePath().toStdString(),
        std::span<char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
    CoUninitialize();
    return result;
}
