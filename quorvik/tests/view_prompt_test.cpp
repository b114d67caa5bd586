// The view prompt after a report was made: its settings in the registry decide whether the
// question is asked and whether the report is opened; the answer and "Don't ask me again." are
// remembered. Opening goes through the desktop's URL handling, which the test intercepts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QPushButton>
#include <QUrl>

#include <optional>

#include "common/win32_error.h"
#include "resources/resource_ids.h"
#include "run/view_prompt.h"
#include "support/fake_profile.h"
#include "support/qt_test_support.h"
#include "support/product_settings.h"
#include "support/unattended.h"
#include "testing/temp_registry.h"

namespace {

// Registry key under HKEY_LOCAL_MACHINE holding the prompt's "disabled" and "result" values.
constexpr const char* settings_path = "Software\\Brimvale Analyzer\\GenerationDoneDialog";

// Stands in for the desktop: records the files it was asked to open.
class opened_files final : public QObject {
    Q_OBJECT
public:
    // Registering for the "file" scheme sends local-file opens to open() instead of the desktop.
    // The destructor removes the handler so later tests are unaffected.
    opened_files() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~opened_files() override { QDesktopServices::unsetUrlHandler("file"); }
    std::vector<std::string> files;
public slots:
    // Invoked by the slot name "open" given to setUrlHandler; it records the local path.
    void open(const QUrl& url) { files.push_back(url.toLocalFile().toStdString()); }
};

// Returns nullopt when the key or the value is absent, so an unwritten value can be told apart
// from a stored 0.
std::optional<DWORD> stored(const char* name)
{
    auto settings = registry_key_t::open_if_exists(HKEY_LOCAL_MACHINE, settings_path);
    if (!settings || !has_value(*settings, name))
        return std::nullopt;
    return settings->read_dword(name);
}

// nullopt leaves the value absent, which is how a case models a missing setting; the key is
// created when needed.
void store(const char* name, std::optional<DWORD> value)
{
    if (!value)
        return;
    registry_key_t::create(HKEY_LOCAL_MACHINE, settings_path).write_dword(name, *value);
}

// not_asked expects no dialog; tick_and_no ticks "Don't ask me again." and then presses No.
enum class user { not_asked, yes, no, tick_and_no };

// One row: the settings before the run (nullopt meaning absent), the answer, whether the report
// opens, and the settings after.
struct prompt_case {
    const char* what;
    std::optional<DWORD> disabled, result;
    user answer;
    bool opened;
    std::optional<DWORD> disabled_after, result_after;
};

class view_prompt_test : public ::testing::Test {
protected:
    view_prompt_test()
    {
        profile.report = u"/srv/reports/Weekly.html";
        registry_key_t::create(HKEY_LOCAL_MACHINE, product_key_path);
    }

    // Runs the prompt with the user's answer; tells whether the dialog showed and how its box
    // stood when it opened.
    bool offer(user answer, bool* box_was_checked = nullptr)
    {
        bool shown = false;
        // Runs only if a modal dialog appears, so shown stays false when no question is asked.
        when_modal([&](QWidget* modal) {
            shown = true;
            save_screenshot(modal, "view_prompt");
            // Controls are found by an object name equal to their resource id written as a number.
            auto* box = modal->findChild<QCheckBox*>(QString::number(IDC_DONT_ASK_AGAIN));
            if (box_was_checked)
                *box_was_checked = box->isChecked();
            if (answer == user::tick_and_no)
                box->click();
            // Every answer except yes presses No, including not_asked if a dialog shows when none
            // was expected.
            const int button = answer == user::yes ? IDC_YES : IDC_NO;
            modal->findChild<QPushButton*>(QString::number(button))->click();
        });
        offer_report(&profile);
        // A prompt that did not show leaves the action pending; let it find no dialog now.
        QCoreApplication::processEvents();
        return shown;
    }

    temp_registry registry;
    fake_profile profile;
    opened_files desktop;
};

} // namespace

TEST_F(view_prompt_test, settings_decide_question_and_opening)
{
    // Example: with "disabled 2", a question is still asked; answering Yes opens the report and
    // rewrites disabled 0 and result IDYES, so only 1 skips the question.
    const prompt_case cases[] = {
        { "both missing: defaults, asked, Yes opens", std::nullopt, std::nullopt, user::yes, true, 0, IDYES },
        { "asked, No opens nothing", 0, IDYES, user::no, false, 0, IDNO },
        { "disabled 1, result 7: not asked, not opened", 1, IDNO, user::not_asked, false, 1, IDNO },
        { "disabled 1, result 6: opened without a question", 1, IDYES, user::not_asked, true, 1, IDYES },
        { "disabled 1, result 1: only 6 opens", 1, 1, user::not_asked, false, 1, 1 },
        { "disabled 2 still asks", 2, IDNO, user::yes, true, 0, IDYES },
    };
    for (const auto& c : cases) {
        // Each case starts from an empty key so values from the previous case cannot leak in.
        delete_registry_tree(HKEY_LOCAL_MACHINE, settings_path);
        store("disabled", c.disabled);
        store("result", c.result);
        desktop.files.clear();
        bool box_was_checked = true;
        const bool shown = offer(c.answer, &box_was_checked);
        EXPECT_EQ(shown, c.answer != user::not_asked) << c.what;
        if (shown)
            EXPECT_FALSE(box_was_checked) << c.what;
        EXPECT_EQ(desktop.files, c.opened ? std::vector<std::string> { "/srv/reports/Weekly.html" }
                                          : std::vector<std::string> {})
            << c.what;
        // An expected nullopt means the value must still be absent after the run.
        EXPECT_EQ(stored("disabled"), c.disabled_after) << c.what;
        EXPECT_EQ(stored("result"), c.result_after) << c.what;
    }
}

TEST_F(view_prompt_test, dont_ask_again_with_no_is_kept_for_later_runs)
{
    // Ticking the box and answering No stores disabled 1 with result IDNO.
    EXPECT_TRUE(offer(user::tick_and_no));
    EXPECT_EQ(stored("disabled"), 1u);
    EXPECT_EQ(stored("result"), static_cast<DWORD>(IDNO));
    // The next run finds those values, so no dialog appears, the Yes answer is never used and
    // nothing opens.
    EXPECT_FALSE(offer(user::yes));
    EXPECT_TRUE(desktop.files.empty());
}

TEST_F(view_prompt_test, disabled_without_result_fails_with_the_registry_error)
{
    // With disabled 1 and no result value, reading the result fails, and the registry's
    // ERROR_FILE_NOT_FOUND reaches the caller as a win32_error.
    store("disabled", 1);
    try {
        offer(user::not_asked);
        FAIL() << "no error";
    } catch (const win32_error& error) {
        EXPECT_EQ(error.code(), ERROR_FILE_NOT_FOUND);
    }
    EXPECT_TRUE(desktop.files.empty());
}

TEST_F(view_prompt_test, unattended_run_neither_asks_nor_opens)
{
    // Reset right after the call so that later tests run attended.
    set_unattended(true);
    const bool shown = offer(user::yes);
    set_unattended(false);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(desktop.files.empty());
    // An unattended run also writes nothing.
    EXPECT_EQ(stored("disabled"), std::nullopt);
}

#include "view_prompt_test.moc"
