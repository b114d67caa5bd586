/*
 * Registers, during static initialisation, a gtest global environment that makes the single
 * QApplication before the first test and installs the windowed front end; adds helpers that act on
 * the next modal window and save widget pictures.
 */
#include "support/qt_test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <cstdlib>

#include "run/windowed_front_end.h"

namespace {

// One application object for the whole test program, made before the first test.
class qt_environment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        // Kept static because QApplication goes on referring to argc and argv for its whole
        // lifetime.
        static int argc = 1;
        static char name[] = "quorvik_test";
        static char* argv[] = { name, nullptr };
        if (!QApplication::instance())
            application = new QApplication(argc, argv);
        // The dialogs of the windowed program, as it installs them.
        set_front_end(make_windowed_front_end());
    }

private:
    QApplication* application { nullptr };
};

[[maybe_unused]] const auto* registered = ::testing::AddGlobalTestEnvironment(new qt_environment);

} // namespace

void when_modal(std::function<void(QWidget*)> action)
{
    // A zero-delay timer fires only once an event loop runs, which for a modal dialog is its own
    // exec loop; the modal window is looked up at that moment.
    QTimer::singleShot(0, [action = std::move(action)] {
        if (QWidget* modal = QApplication::activeModalWidget())
            action(modal);
    });
}

void save_screenshot(QWidget* widget, const std::string& name)
{
    const char* folder = std::getenv("QUORVIK_SCREENSHOT_DIR");
    if (!folder || !*folder || !widget)
        return;
    widget->grab().save(QString::fromStdString(std::string(folder) + "/" + name + ".png"));
}
