// chartview: shows a chart description file in a window through the chart control, or saves it.
//
//   chartview CHART_FILE                          show it; File > Save Image writes a picture
//   chartview CHART_FILE --save OUT [--size WxH]  write OUT (.png, .gif, .jpg, .jpeg) and quit
//   chartview CHART_FILE --screenshot OUT         show it, grab the screen into OUT once shown, quit
#include <QApplication>
#include <QFileDialog>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "box_catcher.h"
#include "chart_file.h"
#include "chart_widget.h"
#include "kvchart/kvchart.h"
#include "program/program_info.h"

namespace {

constexpr program::usage_t usage {
    "chartview",
    "usage: chartview CHART_FILE [--save OUT [--size WIDTHxHEIGHT] | --screenshot OUT]\n",
    "Shows a chart description file through the chart control in a window (File > Save Image\n"
    "writes the picture), or saves it as a picture without any window.\n"
    "\n"
    "  --save OUT             write the chart to OUT (.png, .gif, .jpg or .jpeg) and quit; needs no\n"
    "                         display and shows no box: errors go to standard error\n"
    "  --size WIDTHxHEIGHT    the saved picture's size in pixels (default: the file's size line)\n"
    "  --screenshot OUT       show the window, grab the screen into OUT once shown, and quit\n"
    "  --help                 show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "Qt's own options (such as -platform offscreen) are accepted when a window is shown.\n"
    "Exit status: 0 success, 1 the file cannot be read, the chart refuses it or the picture\n"
    "cannot be written, 2 a wrong command line.\n",
};

// The chart's message boxes of a shown window become Qt's.
int qt_message_box(HWND, LPCSTR text, LPCSTR caption, UINT type, void*)
{
    auto icon = (type & 0xF0) == MB_ICONERROR ? QMessageBox::Critical
        : (type & 0xF0) == MB_ICONWARNING     ? QMessageBox::Warning
                                              : QMessageBox::Information;
    QMessageBox box(icon, QString::fromUtf8(caption), QString::fromUtf8(text), QMessageBox::Ok);
    box.exec();
    return IDOK;
}

struct options {
    std::string chart_path, save_path, screenshot_path;
    int save_width { 0 }, save_height { 0 };
};

// The options after the program name, or the reason they do not fit the usage.
std::variant<options, std::string> parse(const std::vector<std::string>& args)
{
    options result;
    bool sized = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        auto const& arg = args[i];
        bool const takes_value = arg == "--save" || arg == "--screenshot" || arg == "--size";
        if (takes_value && i + 1 >= args.size())
            return arg + " needs a value";
        if (arg == "--save") {
            result.save_path = args[++i];
        } else if (arg == "--screenshot") {
            result.screenshot_path = args[++i];
        } else if (arg == "--size") {
            char rest = 0;
            auto const& size = args[++i];
            if (std::sscanf(size.c_str(), "%dx%d%c", &result.save_width, &result.save_height, &rest) != 2
                || result.save_width <= 0 || result.save_height <= 0)
                return "not a size WIDTHxHEIGHT: " + size;
            sized = true;
        } else if (arg.starts_with("-")) {
            return "unknown option " + arg;
        } else if (!result.chart_path.empty()) {
            return "one chart file at a time: " + arg;
        } else {
            result.chart_path = arg;
        }
    }
    if (result.chart_path.empty())
        return std::string("no chart file given");
    if (!result.save_path.empty() && !result.screenshot_path.empty())
        return std::string("--save and --screenshot cannot be combined");
    if (sized && result.save_path.empty())
        return std::string("--size goes with --save");
    return result;
}

// Sends the file to the chart; a file that cannot be read or that the chart refuses is reported
// on standard error.
bool apply(const options& chosen, const chart_description& description, HWND chart)
{
    try {
        apply_chart(description, chart);
        return true;
    } catch (const std::exception& error) {
        program::failure(usage.name, chosen.chart_path + ": " + error.what());
        return false;
    }
}

// Writes the picture; gives the chart's reason when it cannot. A file the failed save left
// behind is removed (one that was there before is the user's and stays).
std::optional<std::string> save(HWND chart, const std::string& file, int width, int height)
{
    std::error_code error;
    bool const existed = std::filesystem::exists(file, error);
    box_catcher_t boxes;
    chart_image_size size { width, height };
    SendMessageA(chart, CHM_SAVEIMAGE, reinterpret_cast<WPARAM>(&size), reinterpret_cast<LPARAM>(file.c_str()));
    auto refused = boxes.take();
    if (refused.empty())
        return std::nullopt;
    if (!existed)
        std::filesystem::remove(file, error);
    return "cannot save " + file + ": " + refused;
}

// Saves as the command line asks; a failure goes to standard error.
int save_chosen(const options& chosen, const chart_description& description, HWND chart)
{
    auto failed = save(chart, chosen.save_path, chosen.save_width > 0 ? chosen.save_width : description.width,
        chosen.save_height > 0 ? chosen.save_height : description.height);
    return failed ? program::failure(usage.name, *failed) : program::exit_success;
}

std::optional<chart_description> read_description(const std::string& chart_path)
{
    try {
        return read_chart_file(chart_path);
    } catch (const std::exception& error) {
        program::failure(usage.name, error.what());
        return std::nullopt;
    }
}

// Saving needs no display and shows no box: the chart window draws off-screen by itself, so no
// GUI is started, and whatever the chart reports becomes the run's error.
int save_only(const options& chosen)
{
    auto description = read_description(chosen.chart_path);
    if (!description)
        return program::exit_failure;
    if (!InitKvChartControls())
        return program::failure(usage.name, "the chart window class could not be registered");
    HWND chart = CreateWindowExA(0, KVCHART_CLASS_NAME, "", 0, 0, 0, description->width, description->height, nullptr,
        nullptr, nullptr, nullptr);
    if (!chart)
        return program::failure(usage.name, "the chart window could not be created");
    int const result
        = apply(chosen, *description, chart) ? save_chosen(chosen, *description, chart) : program::exit_failure;
    DestroyWindow(chart);
    return result;
}

bool has_environment(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// Single-dash arguments may be Qt's own options, which only Qt can take out of the command line.
bool may_hold_qt_options(const std::vector<std::string>& args)
{
    for (std::size_t i = 1; i < args.size(); ++i)
        if (args[i].size() > 1 && args[i][0] == '-' && args[i][1] != '-')
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (auto answered = program::answer_help_or_version(usage, std::span(argv + 1, argv + argc)))
        return *answered;
    std::vector<std::string> const raw(argv, argv + argc);
    auto parsed = parse(raw);
    if (auto* chosen = std::get_if<options>(&parsed); chosen && !chosen->save_path.empty())
        return save_only(*chosen);
    if (auto* reason = std::get_if<std::string>(&parsed); reason && !may_hold_qt_options(raw))
        return program::usage_error(usage, *reason);
    if (!may_hold_qt_options(raw) && !has_environment("QT_QPA_PLATFORM") && !has_environment("DISPLAY")
        && !has_environment("WAYLAND_DISPLAY"))
        return program::failure(usage.name, "no display to show the chart on (--save OUT writes it to a file)");

    QApplication app(argc, argv);
    std::vector<std::string> args;
    for (auto const& arg : QApplication::arguments())
        args.push_back(arg.toStdString());
    parsed = parse(args);
    if (auto* reason = std::get_if<std::string>(&parsed))
        return program::usage_error(usage, *reason);
    auto const chosen = std::get<options>(parsed);

    auto read = read_description(chosen.chart_path);
    if (!read)
        return program::exit_failure;
    auto const& description = *read;

    QMainWindow main_window;
    auto widget = new chart_widget_t(description.width, description.height);
    main_window.setCentralWidget(widget);
    if (!apply(chosen, description, widget->chart()))
        return program::exit_failure;
    if (!chosen.save_path.empty())
        return save_chosen(chosen, description, widget->chart());

    // From here on the chart's boxes (a failure while it paints) are shown to the user.
    SetMessageBoxHook(&qt_message_box, nullptr, nullptr);
    main_window.setWindowTitle(QString::fromStdString("chartview - " + chosen.chart_path));
    auto file_menu = main_window.menuBar()->addMenu("&File");
    file_menu->addAction("&Save Image...", [&] {
        auto file = QFileDialog::getSaveFileName(&main_window, "Save Image", QString(),
            "Pictures (*.png *.gif *.jpg *.jpeg)", nullptr, QFileDialog::DontUseNativeDialog);
        if (file.isEmpty())
            return;
        if (auto failed = save(widget->chart(), file.toStdString(), widget->width(), widget->height()))
            QMessageBox::critical(&main_window, "Save Image", QString::fromStdString(*failed));
    });
    file_menu->addAction("&Quit", &app, &QApplication::quit);
    main_window.adjustSize();
    main_window.show();
    if (!chosen.screenshot_path.empty())
        QTimer::singleShot(500, [&] {
            // The whole screen as the display shows it, window frame and all.
            auto shot = main_window.screen()->grabWindow(0);
            app.exit(shot.save(QString::fromStdString(chosen.screenshot_path)) ? 0 : 1);
        });
    return app.exec();
}
