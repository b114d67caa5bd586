// The quorvik program: makes one report and ends. A run without a display runs here, without
// any windowing library; a run with one loads the windowed program (windowed_main.cpp) with Qt
// and its dialogs.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "entry/program.h"
#include "entry/windowed_main.h"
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

// Whether Qt would run the program on a platform without a display: the first platform that
// QT_QPA_PLATFORM names ("NAME:OPTIONS;NEXT...") is offscreen or minimal. The windowed program
// asks Qt itself, so a list whose first platform fails over to offscreen still runs unattended
// there.
bool runs_without_display()
{
    const char* value = std::getenv("QT_QPA_PLATFORM");
    if (!value)
        return false;
    std::string_view first(value);
    first = first.substr(0, first.find(';'));
    first = first.substr(0, first.find(':'));
    return first == "offscreen" || first == "minimal";
}

// Loads the windowed program from the library beside the component libraries and hands it the
// run.
int run_windowed(int argc, char** argv)
{
    void* library = dlopen(windowed_library, RTLD_NOW | RTLD_LOCAL);
    auto* entry = library ? reinterpret_cast<windowed_main_fn>(dlsym(library, windowed_entry)) : nullptr;
    if (!entry) {
        std::fprintf(stderr, "quorvik: the windowed program cannot be loaded: %s\n", dlerror());
        return exit_error;
    }
    return entry(argc, argv);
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
    // Answered before anything starts, so that they work without a display.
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
    if (!runs_without_display())
        return run_windowed(argc, argv);
    // Unattended: messages keep the default hook ("caption: text" on standard error, default
    // answer) and the front end stays the unattended one.
    set_unattended(true);
    std::error_code error;
    return run_in_apartment(std::filesystem::read_symlink("/proc/self/exe", error), arguments);
}
