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
#include <optional>
#include <string>
#include <vector>

#include "chart_file.h"
#include "chart_widget.h"
#include "kvchart/kvchart.h"

namespace {

int errors_shown = 0;

// The chart's message boxes become Qt's.
int qt_message_box(HWND, LPCSTR text, LPCSTR caption, UINT type, void*)
{
    ++errors_shown;
    auto icon = (type & 0xF0) == MB_ICONERROR ? QMessageBox::Critical
        : (type & 0xF0) == MB_ICONWARNING     ? QMessageBox::Warning
                                              : QMessageBox::Information;
    if (!QApplication::instance() || qEnvironmentVariableIsSet("CHARTVIEW_NO_BOXES")) {
        std::fprintf(stderr, "%s: %s\n", caption, text);
        return IDOK;
    }
    QMessageBox box(icon, QString::fromUtf8(caption), QString::fromUtf8(text), QMessageBox::Ok);
    box.exec();
    return IDOK;
}

void save(HWND chart, const std::string& file, int width, int height)
{
    chart_image_size size { width, height };
    SendMessageA(chart, CHM_SAVEIMAGE, reinterpret_cast<WPARAM>(&size), reinterpret_cast<LPARAM>(file.c_str()));
}

int usage()
{
    std::fprintf(stderr, "usage: chartview CHART_FILE [--save OUT [--size WIDTHxHEIGHT] | --screenshot OUT]\n");
    return 2;
}

struct options {
    std::string chart_path, save_path, screenshot_path;
    int save_width { 0 }, save_height { 0 };
};

// The options after the program name; nothing when they do not fit the usage.
std::optional<options> parse(const std::vector<std::string>& args)
{
    options result;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (args[i] == "--save" && i + 1 < args.size()) {
            result.save_path = args[++i];
        } else if (args[i] == "--screenshot" && i + 1 < args.size()) {
            result.screenshot_path = args[++i];
        } else if (args[i] == "--size" && i + 1 < args.size()) {
            if (std::sscanf(args[++i].c_str(), "%dx%d", &result.save_width, &result.save_height) != 2)
                return std::nullopt;
        } else if (result.chart_path.empty() && !args[i].starts_with("-")) {
            result.chart_path = args[i];
        } else {
            return std::nullopt;
        }
    }
    if (result.chart_path.empty())
        return std::nullopt;
    return result;
}

std::optional<chart_description> read_description(const std::string& chart_path)
{
    try {
        return read_chart_file(chart_path);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "chartview: %s\n", error.what());
        return std::nullopt;
    }
}

// Saving needs no display: the chart window draws off-screen by itself, so no GUI is started
// and the chart's message boxes go to standard error.
int save_only(const options& chosen)
{
    SetMessageBoxHook(&qt_message_box, nullptr, nullptr);
    auto description = read_description(chosen.chart_path);
    if (!description)
        return 1;
    if (!InitKvChartControls()) {
        std::fprintf(stderr, "chartview: the chart window class could not be registered\n");
        return 1;
    }
    HWND chart = CreateWindowExA(0, KVCHART_CLASS_NAME, "", 0, 0, 0, description->width, description->height,
        nullptr, nullptr, nullptr, nullptr);
    if (!chart) {
        std::fprintf(stderr, "chartview: the chart window could not be created\n");
        return 1;
    }
    int result = 0;
    try {
        apply_chart(*description, chart);
        save(chart, chosen.save_path, chosen.save_width > 0 ? chosen.save_width : description->width,
            chosen.save_height > 0 ? chosen.save_height : description->height);
        result = errors_shown == 0 ? 0 : 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "chartview: %s: %s\n", chosen.chart_path.c_str(), error.what());
        result = 1;
    }
    DestroyWindow(chart);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    // Options of Qt's own (such as -platform) are left for Qt to take out below.
    if (auto chosen = parse(std::vector<std::string>(argv, argv + argc)); chosen && !chosen->save_path.empty())
        return save_only(*chosen);

    QApplication app(argc, argv);
    std::vector<std::string> args;
    for (auto const& arg : QApplication::arguments())
        args.push_back(arg.toStdString());
    auto chosen = parse(args);
    if (!chosen)
        return usage();
    auto const& [chart_path, save_path, screenshot_path, save_width, save_height] = *chosen;

    SetMessageBoxHook(&qt_message_box, nullptr, nullptr);
    auto read = read_description(chart_path);
    if (!read)
        return 1;
    auto const& description = *read;

    QMainWindow main_window;
    auto widget = new chart_widget_t(description.width, description.height);
    main_window.setCentralWidget(widget);
    try {
        apply_chart(description, widget->chart());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "chartview: %s: %s\n", chart_path.c_str(), error.what());
        return 1;
    }

    if (!save_path.empty()) {
        save(widget->chart(), save_path, save_width > 0 ? save_width : description.width,
            save_height > 0 ? save_height : description.height);
        return errors_shown == 0 ? 0 : 1;
    }

    main_window.setWindowTitle(QString::fromStdString("chartview - " + chart_path));
    auto file_menu = main_window.menuBar()->addMenu("&File");
    file_menu->addAction("&Save Image...", [&] {
        auto file = QFileDialog::getSaveFileName(&main_window, "Save Image", QString(),
            "Pictures (*.png *.gif *.jpg *.jpeg)", nullptr, QFileDialog::DontUseNativeDialog);
        if (!file.isEmpty())
            save(widget->chart(), file.toStdString(), widget->width(), widget->height());
    });
    file_menu->addAction("&Quit", &app, &QApplication::quit);
    main_window.adjustSize();
    main_window.show();
    if (!screenshot_path.empty())
        QTimer::singleShot(500, [&] {
            // The whole screen as the display shows it, window frame and all.
            auto shot = main_window.screen()->grabWindow(0);
            app.exit(shot.save(QString::fromStdString(screenshot_path)) ? 0 : 1);
        });
    return app.exec();
}
