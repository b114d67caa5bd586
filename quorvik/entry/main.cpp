// The quorvik program: makes one report and ends.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <span>

#include "dialogs/message_box.h"
#include "entry/program.h"
#include "platform/com.h"
#include "program/program_info.h"
#include "support/stop_signals.h"
#include "support/unattended.h"

namespace {

constexpr program::usage_t usage {
    "quorvik",
    "usage: quorvik [PROFILE_FILE]\n",
    "Makes one report of web server logs. Without a profile file the New Report dialog asks for\n"
    "a template, a name, a folder and a time range; with one (a .quorvik file the dialog saved)\n"
    "the report of that profile is made, as its menu entry does.\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n"
    "\n"
    "Other arguments beginning with \"-\" are accepted and ignored (Qt takes its own, such as\n"
    "-platform offscreen); arguments after the profile file are not read. Without a display\n"
    "(QT_QPA_PLATFORM=offscreen, or none at all) the program runs unattended: messages go to\n"
    "standard error as \"caption: text\" and nothing waits for an answer.\n"
    "Exit status: 0 the report was made or the dialog was cancelled, 1 an error.\n",
};

bool has_environment(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

} // namespace

int main(int argc, char** argv)
{
    // Answered before Qt starts, so that they work without a display.
    if (auto answered = program::answer_help_or_version(usage, std::span<char* const>(argv + 1, argv + argc)))
        return *answered;
    handle_stop_signals();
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
