// The quorvik program: makes one report and ends.
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <span>

#include "common/debug_stream.h"
#include "common/run_files.h"
#include "dialogs/message_box.h"
#include "entry/program.h"
#include "platform/com.h"
#include "platform/shell.h"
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
    "The first argument that does not begin with \"-\" names the profile file; other arguments\n"
    "beginning with \"-\" are accepted and ignored, --help and --version count only before the\n"
    "profile file, and arguments after it are not read. Qt's own options are not read either (Qt\n"
    "takes its settings from its environment variables, such as QT_QPA_PLATFORM). Without a\n"
    "display (QT_QPA_PLATFORM=offscreen, or none at all) the program runs unattended: messages go\n"
    "to standard error as \"caption: text\", the parser's warnings as \"Warning: text\", and\n"
    "nothing waits for an answer.\n"
    "Exit status: 0 the report was made or the dialog was cancelled, 1 an error.\n",
};

bool has_environment(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// The arguments up to the first plain one, the profile file: nothing after it is ever read.
std::span<char* const> before_profile_file(std::span<char* const> arguments)
{
    std::size_t count = 0;
    while (count < arguments.size() && arguments[count][0] == '-')
        ++count;
    return arguments.first(count);
}

} // namespace

int main(int argc, char** argv)
{
    const std::span<char* const> arguments(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    // Answered before Qt starts, so that they work without a display.
    if (auto answered = program::answer_help_or_version(usage, before_profile_file(arguments)))
        return *answered;
    handle_stop_signals();
    // Without any display Qt would end the process; the offscreen platform lets the program
    // run from scripts and schedulers instead.
    if (!has_environment("QT_QPA_PLATFORM") && !has_environment("DISPLAY") && !has_environment("WAYLAND_DISPLAY"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt wants a private runtime folder and complains on every run without one (a cron job has
    // none): it gets the user's private temporary folder, the one the program uses anyway.
    if (!has_environment("XDG_RUNTIME_DIR")) {
        try {
            setenv("XDG_RUNTIME_DIR", brimvale::temp_folder().c_str(), 1);
        } catch (const std::exception&) {
            // No private folder: the run says why when it needs one.
        }
    }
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

    if (FAILED(CoInitialize(nullptr))) {
        std::fputs("quorvik: the object runtime cannot start\n", stderr);
        return exit_error;
    }
    const int result = run_program(QApplication::applicationFilePath().toStdString(), arguments);
    debug_stage("shut-down");
    CoUninitialize();
    // A stop that came while the run ended decides the exit code.
    run_files::wait_for_stop();
    return result;
}
