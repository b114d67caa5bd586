// The New Report dialog through its real widgets: the template list and what follows the
// selection, the OK button, the profile file it writes, the missing location question, the
// desktop entry, the history of locations and the view buttons.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolBar>

#include <fstream>
#include <functional>

#include "dialogs/desktop_entry.h"
#include "dialogs/new_report_dlg.h"
#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/variant.h"
#include "reportcfg/classes.h"
#include "resources/resource_ids.h"
#include "support/product_settings.h"
#include "support/product_setup.h"
#include "support/qt_test_support.h"
#include "testing/message_boxes.h"

namespace fs = std::filesystem;

namespace {

// Reads the location history from the NewReportDialog key, whose values are named "0", "1", … ;
// the count of values sets how many indices are read, so index 0 comes first and is expected to be
// the most recent location.
std::vector<std::string> history_entries()
{
    const auto key = registry_key_t::open(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer\\NewReportDialog");
    std::vector<std::string> entries;
    for (std::size_t index = 0; index < key.values().size(); ++index)
        entries.push_back(key.read_string(std::to_string(index)));
    return entries;
}

// What desktop-file-validate says about an entry: empty when it is valid.
std::optional<std::string> validate_desktop_entry(const fs::path& file)
{
    // No validator gives nullopt, so each caller decides whether that means skip or fail.
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    if (validator.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(validator, { QString::fromStdString(file.string()) });
    // After 20000 ms the run is reported as unfinished rather than blocking the test.
    if (!process.waitForFinished(20000))
        return "desktop-file-validate did not finish";
    const std::string said = (process.readAllStandardOutput() + process.readAllStandardError()).toStdString();
    // A nonzero exit is prefixed "exit N: ", so a failing run can never compare equal to the empty
    // string that means valid.
    return process.exitCode() == 0 ? said : "exit " + std::to_string(process.exitCode()) + ": " + said;
}

// Fixture for the New Report dialog: product supplies the home, base, root and group folders,
// catalogue is created through COM and filled by each test, and run records the dialog's outcome
// in made and stayed_open.
class new_report_dlg_test : public ::testing::Test {
protected:
    new_report_dlg_test()
    {
        // The catalogue starts empty; each test adds its templates before run opens the dialog.
        check(CoCreateInstance(CLSID_Profiles, nullptr, CLSCTX_ALL, IProfiles::iid, catalogue.put_void()));
    }

    // Runs the dialog and acts on it while it is open. Returns the dialog's result; a dialog
    // still open after the action is cancelled, and `stayed_open` tells so.
    INT_PTR run(const std::function<void(new_report_dlg_t&)>& act)
    {
        // A fresh dialog on each run, built from the current catalogue and program, so changing
        // program between runs changes the desktop entry written.
        new_report_dlg_t dialog(catalogue.get(), program);
        stayed_open = false;
        when_modal([&](QWidget*) {
            act(dialog);
            // A dialog still visible after the action was not closed by OK; ending it with
            // IDCANCEL lets do_modal return instead of blocking the test.
            stayed_open = dialog.window()->isVisible();
            if (stayed_open)
                dialog.end_dialog(IDCANCEL);
        });
        const INT_PTR result = dialog.do_modal(nullptr);
        // new_profile is read after the dialog returns; tests expect it to be null when OK did not
        // complete.
        made = dialog.new_profile;
        return result;
    }

    // Fills the dialog as a user would and presses OK.
    static void fill_and_ok(new_report_dlg_t& dialog, const std::string& name, const fs::path& location,
        int time_range = 0, bool tabbed = false)
    {
        auto* name_edit = dialog.item_as<QLineEdit>(IDC_REPORT_NAME);
        // The earlier name is cleared and the new one typed key by key, as a user would, rather
        // than set in one step.
        name_edit->clear();
        QTest::keyClicks(name_edit, QString::fromStdString(name));
        // The location is set as edit text, so it need not be one of the drop-down's history
        // entries.
        dialog.item_as<QComboBox>(IDC_LOCATION)->setEditText(QString::fromStdString(location.string()));
        dialog.item_as<QComboBox>(IDC_TIME_RANGE)->setCurrentIndex(time_range);
        auto* box = dialog.item_as<QCheckBox>(IDC_TABBED_PAGES);
        // click toggles, so it is only sent when the box is not yet in the wanted state.
        if (box->isChecked() != tabbed)
            box->click();
        // Clicking the real OK button runs the dialog's own checks, questions and saving;
        // end_dialog would skip them.
        dialog.item_as<QPushButton>(IDC_OK)->click();
    }

    static void select(new_report_dlg_t& dialog, int row)
    {
        auto* list = dialog.item_as<QListWidget>(IDC_TEMPLATE_LIST);
        // Making a row current selects it, which drives the description, checkbox and preview
        // updates the tests check.
        list->setCurrentRow(row);
    }

    // Gives the folders the tests use: home for the default location, base as scratch space, root
    // for template folders and group for desktop entries.
    product_setup product;
    com_ptr<IProfiles> catalogue;
    com_ptr<IProfile> made;
    fs::path program { "/opt/brimvale/bin/quorvik" }; // what the desktop entry starts
    bool stayed_open { false };
};

} // namespace

// Opening selects the first template, shows its description and preview, creates the default
// report folder under home, and keeps OK disabled while the name is empty.
TEST_F(new_report_dlg_test, opens_on_the_first_template_and_enables_ok_with_a_name)
{
    product_setup::add_template(catalogue.get(), "Complete", product_setup::template_kind::html, "Every section");
    const fs::path reports = product.home / "Documents" / "Brimvale Reports";
    run([&](new_report_dlg_t& dialog) {
        save_screenshot(dialog.window(), "new_report");
        auto* list = dialog.item_as<QListWidget>(IDC_TEMPLATE_LIST);
        ASSERT_EQ(list->count(), 1);
        // An HTML template is listed as its name followed by "(HTML)".
        EXPECT_EQ(list->item(0)->text(), "Complete (HTML)");
        EXPECT_TRUE(list->item(0)->isSelected());
        EXPECT_EQ(dialog.item_text(IDC_DESCRIPTION), "Every section");
        EXPECT_TRUE(dialog.item(IDC_TABBED_PAGES)->isEnabled());
        EXPECT_EQ(dialog.item_text(IDC_TIME_RANGE), "Last Week");
        EXPECT_EQ(dialog.item_text(IDC_LOCATION), reports.string());
        // The default folder exists as soon as the dialog is open, before any OK.
        EXPECT_TRUE(fs::is_directory(reports));
        // One pixel of the preview is compared with product_setup's colours to tell which preview
        // image is shown.
        EXPECT_EQ(dialog.preview().toImage().pixel(5, 5), product_setup::html_preview);

        auto* ok = dialog.item(IDC_OK);
        EXPECT_FALSE(ok->isEnabled());
        QTest::keyClicks(dialog.item(IDC_REPORT_NAME), "W");
        EXPECT_TRUE(ok->isEnabled());
        QTest::keyClick(dialog.item(IDC_REPORT_NAME), Qt::Key_Backspace);
        // Deleting the only character disables OK again, so the state follows every edit, not just
        // the first.
        EXPECT_FALSE(ok->isEnabled());

        dialog.item_as<QCheckBox>(IDC_TABBED_PAGES)->click();
        // Checking tabbed pages swaps the HTML preview for the tabbed one.
        EXPECT_EQ(dialog.preview().toImage().pixel(5, 5), product_setup::tabbed_preview);
    });
    // No OK was pressed, so run cancelled the dialog and no profile was made.
    EXPECT_TRUE(stayed_open);
    EXPECT_EQ(made, nullptr);
}

// The selected template decides what is enabled: a text template disables tabbed pages but keeps
// their check, and no selection disables every input and OK.
TEST_F(new_report_dlg_test, selection_decides_what_the_dialog_offers)
{
    product_setup::add_template(catalogue.get(), "Complete", product_setup::template_kind::html, "Every section");
    product_setup::add_template(catalogue.get(), "Plain", product_setup::template_kind::text, "Just text");
    run([&](new_report_dlg_t& dialog) {
        auto* list = dialog.item_as<QListWidget>(IDC_TEMPLATE_LIST);
        EXPECT_EQ(list->item(1)->text(), "Plain (Text)");
        QTest::keyClicks(dialog.item(IDC_REPORT_NAME), "Weekly");
        auto* tabbed = dialog.item_as<QCheckBox>(IDC_TABBED_PAGES);
        tabbed->click();

        select(dialog, 1);
        EXPECT_EQ(dialog.item_text(IDC_DESCRIPTION), "Just text");
        EXPECT_FALSE(tabbed->isEnabled());
        // The check survives the switch to a text template, so it is still in effect when an HTML
        // template is chosen again.
        EXPECT_TRUE(tabbed->isChecked()) << "the check state is kept";
        EXPECT_EQ(dialog.preview().toImage().pixel(5, 5), product_setup::text_preview);

        list->clearSelection();
        EXPECT_EQ(dialog.item_text(IDC_DESCRIPTION), "");
        for (int control : { IDC_TABBED_PAGES, IDC_LOCATION, IDC_REPORT_NAME, IDC_BROWSE, IDC_TIME_RANGE, IDC_OK })
            EXPECT_FALSE(dialog.item(control)->isEnabled()) << control;

        // Back on the HTML template, OK is enabled again because "Weekly" was typed earlier, and
        // the preview is tabbed because the check was kept.
        select(dialog, 0);
        EXPECT_TRUE(tabbed->isEnabled());
        EXPECT_TRUE(dialog.item(IDC_OK)->isEnabled());
        EXPECT_EQ(dialog.preview().toImage().pixel(5, 5), product_setup::tabbed_preview);
    });
}

// The toolbar has two view actions: the first gives IconMode with 32×32 icons, the second ListMode
// with 16×16; the selected row survives both switches.
TEST_F(new_report_dlg_test, view_buttons_switch_icon_size_and_keep_the_selection)
{
    product_setup::add_template(catalogue.get(), "Complete", product_setup::template_kind::html);
    product_setup::add_template(catalogue.get(), "Plain", product_setup::template_kind::text);
    run([&](new_report_dlg_t& dialog) {
        auto* list = dialog.item_as<QListWidget>(IDC_TEMPLATE_LIST);
        auto* bar = dialog.window()->findChild<QToolBar*>();
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->actions().size(), 2);
        EXPECT_EQ(bar->actions()[0]->toolTip(), "Large Icons");
        EXPECT_TRUE(bar->actions()[0]->isChecked());
        select(dialog, 1);
        bar->actions()[1]->trigger();
        EXPECT_EQ(list->viewMode(), QListView::ListMode);
        EXPECT_EQ(list->iconSize(), QSize(16, 16));
        EXPECT_TRUE(list->item(1)->isSelected());
        // Triggering the second action unchecks the first, so the two act as one exclusive choice.
        EXPECT_FALSE(bar->actions()[0]->isChecked());
        bar->actions()[0]->trigger();
        EXPECT_EQ(list->viewMode(), QListView::IconMode);
        EXPECT_EQ(list->iconSize(), QSize(32, 32));
        EXPECT_TRUE(list->item(1)->isSelected());
    });
}

TEST_F(new_report_dlg_test, ok_saves_the_profile_the_template_and_the_choices_make)
{
    product_setup::add_template(catalogue.get(), "Complete", product_setup::template_kind::html);
    // Plain's template folder is "plain", so its profiles store root/plain as their template while
    // Complete's store root/templates.
    product_setup::add_template(catalogue.get(), "Plain", product_setup::template_kind::text, "", "plain");
    struct ok_case {
        const char* name;
        int template_row;
        int time_range_row;
        bool tabbed;
        LONG expected_kind;
        LONG expected_format;
        bool expected_tabbed;
        const char* expected_folder;
    };
    // Time-range rows map to stored kinds, e.g. row 0 to trLastWeek, row 7 to trHourBefore, row 8
    // to trAll; the text row shows that a checked tabbed box still gives ffText and no HTML
    // options.
    const ok_case cases[] = {
        { "html tabbed, all", 0, 8, true, trAll, ffHtml, true, "templates" },
        { "html single, last week", 0, 0, false, trLastWeek, ffHtml, false, "templates" },
        { "text ignores tabbed, an hour before", 1, 7, true, trHourBefore, ffText, false, "plain" },
    };
    const fs::path location = product.base / "reports";
    fs::create_directories(location);
    for (const auto& c : cases) {
        // run returns IDOK only when the dialog closed through OK, so each case must pass every
        // check the dialog makes.
        ASSERT_EQ(run([&](new_report_dlg_t& dialog) {
            select(dialog, c.template_row);
            fill_and_ok(dialog, c.name, location, c.time_range_row, c.tabbed);
        }),
            IDOK)
            << c.name;
        ASSERT_NE(made, nullptr);
        // The profile is saved as "<name>.quorvik" in the chosen location, with spaces and commas
        // in the name kept.
        const auto stored = product_setup::load_profiles(location / (std::string(c.name) + ".quorvik"));
        LONG count = 0;
        check(stored->get_count(&count));
        ASSERT_EQ(count, 1) << c.name;
        com_ptr<IProfile> profile;
        check(stored->item(variant_t(LONG { 0 }).get(), profile.put()));
        bstr_t text;
        check(profile->get_name(text.put()));
        EXPECT_EQ(text.utf8(), c.name);
        check(profile->get_type(text.put()));
        // Both templates here carry the same type text, so every case expects it regardless of
        // row.
        EXPECT_EQ(text.utf8(), "<ReportType Name=\"Complete\"/>");
        check(profile->get_template_(text.put()));
        // The template is stored as an absolute folder under root, not as the bare folder name.
        EXPECT_EQ(text.utf8(), (product.root / c.expected_folder).string()) << c.name;
        com_ptr<ITimeRange> range;
        check(profile->get_time_range(range.put()));
        LONG kind = 0;
        check(range->get_id(&kind));
        EXPECT_EQ(kind, c.expected_kind) << c.name;
        com_ptr<IExportOptions> options;
        check(profile->get_export_options(options.put()));
        com_ptr<IFormatOptions> format;
        check(options->get_format_options(format.put()));
        LONG format_kind = -1;
        check(format->get_format(&format_kind));
        EXPECT_EQ(format_kind, c.expected_format) << c.name;
        // Only HTML format options answer to IHtmlFormatOptions, so tabbed is checked only where
        // the format is ffHtml.
        auto html = format.query<IHtmlFormatOptions>();
        EXPECT_EQ(html != nullptr, c.expected_format == ffHtml) << c.name;
        if (html) {
            VARIANT_BOOL tabbed = VARIANT_FALSE;
            check(html->get_tabbed(&tabbed));
            EXPECT_EQ(tabbed != VARIANT_FALSE, c.expected_tabbed) << c.name;
        }
        com_ptr<IProtectedURL> url;
        check(options->get_urllocation(url.put()));
        ASSERT_NE(url, nullptr);
        check(url->get_url(text.put()));
        // A new profile starts with an empty URL and an empty report.
        EXPECT_EQ(text.utf8(), "");
        check(profile->get_report(text.put()));
        EXPECT_EQ(text.utf8(), "");
    }
}

// A missing location is asked about first: No leaves the dialog open and nothing on disk, Yes
// creates the whole nested path and saves the profile.
TEST_F(new_report_dlg_test, missing_location_is_created_only_after_yes)
{
    product_setup::add_template(catalogue.get(), "Complete", product_setup::template_kind::html);
    const fs::path location = product.base / "new" / "deeper" / "reports";
    {
        // The recorder keeps every box shown and answers each with the given id.
        message_box_recorder boxes(IDNO);
        run([&](new_report_dlg_t& dialog) { fill_and_ok(dialog, "Weekly", location); });
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, "Folder does not exits, create?");
        EXPECT_EQ(boxes.boxes[0].caption, "Confirm");
        EXPECT_EQ(boxes.boxes[0].type, MB_YESNO | MB_ICONINFORMATION);
        EXPECT_TRUE(stayed_open);
        EXPECT_FALSE(fs::exists(product.base / "new"));
        // The group folder is not created either, so nothing is written before the answer.
        EXPECT_FALSE(fs::exists(product.group));
    }
    message_box_recorder boxes(IDYES);
    EXPECT_EQ(run([&](new_report_dlg_t& dialog) { fill_and_ok(dialog, "Weekly", location); }), IDOK);
    EXPECT_TRUE(fs::is_regular_file(location / "Weekly.quorvik"));
    // Only a saved profile adds its location to the history.
    EXPECT_EQ(history_entries(), std::vector<std::string> { location.string() });
}

TEST_F(new_report_dlg_test, a_second_report_of_the_same_name_replaces_file_and_entry_after_asking)
{
    product_setup::add_template(catalogue.get(), "Complete", product_setup::template_kind::html);
    const fs::path location = product.base / "reports";
    fs::create_directories(location);
    const fs::path file = location / "Weekly.quorvik";
    const fs::path entry = product.group / "Report Profiles" / "Weekly.desktop";
    {
        message_box_recorder boxes;
        // The first save in an existing folder shows no box at all.
        ASSERT_EQ(run([&](new_report_dlg_t& dialog) { fill_and_ok(dialog, "Weekly", location, 0); }), IDOK);
        EXPECT_TRUE(boxes.boxes.empty()) << "nothing to replace yet";
    }
    const std::string first_file = read_text_file(file);
    const std::string first_entry = read_text_file(entry);
    // Time-range row 0 is stored as trLastWeek, which the second save must replace.
    EXPECT_NE(first_file.find("trLastWeek"), std::string::npos) << first_file;

    // The second report of that name, started from another program: the question comes first,
    // and No returns to the dialog with nothing changed.
    program = product.base / "other" / "quorvik";
    {
        message_box_recorder boxes(IDNO);
        // Row 8 asks for trAll, so a replaced file would show it.
        run([&](new_report_dlg_t& dialog) { fill_and_ok(dialog, "Weekly", location, 8); });
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].text, "A report profile named Weekly exists. Replace it?");
        EXPECT_EQ(boxes.boxes[0].caption, "Confirm");
        // Only the YESNO bits are compared; the icon flags are left free.
        EXPECT_EQ(boxes.boxes[0].type & MB_YESNO, static_cast<UINT>(MB_YESNO));
        EXPECT_TRUE(stayed_open);
        EXPECT_EQ(made, nullptr);
        EXPECT_EQ(read_text_file(file), first_file);
        EXPECT_EQ(read_text_file(entry), first_entry);
    }
    {
        message_box_recorder boxes(IDYES);
        ASSERT_EQ(run([&](new_report_dlg_t& dialog) { fill_and_ok(dialog, "Weekly", location, 8); }), IDOK);
        // The same single question is asked, and Yes replaces both the profile file and the
        // desktop entry.
        EXPECT_EQ(boxes.boxes.size(), 1u);
    }
    EXPECT_NE(read_text_file(file).find("trAll"), std::string::npos);
    const std::string second_entry = read_text_file(entry);
    EXPECT_NE(second_entry, first_entry);
    // The Exec line now starts with the new program, quoted by Exec rules and then escaped as a
    // string value.
    EXPECT_NE(second_entry.find("\nExec=" + escape_desktop_value(quote_exec_argument(program.string())) + " "),
        std::string::npos)
        << second_entry;
    // The entry was replaced in place, so one file remains in the Report Profiles folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(product.group / "Report Profiles"), fs::directory_iterator()), 1);
}

// Typed locations are saved as absolute folders: a leading ~ becomes home, relative paths resolve
// against the current folder, and "." , ".." and trailing separators are dropped.
TEST_F(new_report_dlg_test, a_typed_location_is_saved_as_an_absolute_folder)
{
    product_setup::add_template(catalogue.get(), "Complete", product_setup::template_kind::html);
    struct location_case {
        std::string typed;
        fs::path expected;
    };
    // With the current folder at base, "./trailing/" is saved as base/trailing and "a/../plain" as
    // base/plain.
    const location_case cases[] = {
        { "~/Reports", product.home / "Reports" },
        { "~", product.home },
        { "relative/reports", product.base / "relative" / "reports" },
        { "./trailing/", product.base / "trailing" },
        { (product.base / "a" / ".." / "plain").string(), product.base / "plain" },
    };
    const fs::path previous_folder = fs::current_path();
    // Relative entries resolve against this folder; the previous one is restored after the loop.
    fs::current_path(product.base);
    for (const auto& c : cases) {
        // Each folder exists beforehand, and IDYES answers any question anyway, so the case tests
        // only how the typed text is resolved.
        fs::create_directories(c.expected);
        message_box_recorder boxes(IDYES);
        ASSERT_EQ(run([&](new_report_dlg_t& dialog) { fill_and_ok(dialog, "Weekly", c.typed); }), IDOK) << c.typed;
        EXPECT_TRUE(fs::is_regular_file(c.expected / "Weekly.quorvik")) << c.typed;
        const std::string entry = read_text_file(product.group / "Report Profiles" / "Weekly.desktop");
        // The Path line must equal the resolved folder as a whole line.
        EXPECT_NE(entry.find("\nPath=" + escape_desktop_value(c.expected.string()) + "\n"), std::string::npos)
            << c.typed << ": " << entry;
        EXPECT_NE(entry.find(escape_desktop_value(quote_exec_argument((c.expected / "Weekly.quorvik").string()))),
            std::string::npos)
            << c.typed << ": " << entry;
        // The resolved folder, not the typed text, is what enters the history, newest first.
        EXPECT_EQ(history_entries().front(), c.expected.string()) << c.typed;
    }
    fs::current_path(previous_folder);
    // "~" is expanded, never taken as a folder name under base.
    EXPECT_FALSE(fs::exists(product.base / "~")) << "no folder named ~";
}

// The entry as the desktop starts it: gio launches it like a menu would, and a stand-in for the
// program records the folder it runs in and the argument it gets.
TEST_F(new_report_dlg_test, desktop_entry_runs_the_profile_and_validates)
{
    product_setup::add_template(catalogue.get(), "Complete", product_setup::template_kind::html);
    // Blanks, quotes, a dollar, a backquote, a backslash and a percent sign in the folder.
    const fs::path location = product.base / "my \"odd\" $HOME `x` \\ 100%";
    fs::create_directories(location);
    const fs::path record = product.base / "started.txt";
    // The program sits in a folder with a space, so its path too needs quoting in Exec.
    program = product.base / "bin dir" / "quorvik";
    fs::create_directories(program.parent_path());
    // The script writes its working folder, its first argument and its argument count to the
    // record, one per line.
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\n%s\\n%s\\n' \"$PWD\" \"$1\" \"$#\" > '" << record.string()
                           << "'\n";
    // owner_all makes the script executable so gio can start it.
    fs::permissions(program, fs::perms::owner_all);
    ASSERT_EQ(run([&](new_report_dlg_t& dialog) { fill_and_ok(dialog, "Weekly - all", location); }), IDOK);
    const fs::path entry = product.group / "Report Profiles" / "Weekly - all.desktop";
    const std::string text = read_text_file(entry);
    EXPECT_NE(text.find("\nName=Weekly - all\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=quorvik\n"), std::string::npos) << text;
    // Here a missing validator is a failure, unlike the program menu test, which skips.
    if (const auto verdict = validate_desktop_entry(entry))
        EXPECT_EQ(*verdict, "") << text;
    else
        ADD_FAILURE() << "desktop-file-validate is not installed (scripts/install-deps installs it)";

    const QString launcher = QStandardPaths::findExecutable("gio");
    ASSERT_FALSE(launcher.isEmpty()) << "gio is not installed (scripts/install-deps installs it)";
    QProcess process;
    // gio launch starts the entry as a menu would, honouring its Path and Exec lines.
    process.start(launcher, { "launch", QString::fromStdString(entry.string()) });
    ASSERT_TRUE(process.waitForFinished(20000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    // The launched program runs on its own; its record appears once it has run.
    ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(record) && read_text_file(record).ends_with("\n"); }, 20000));
    EXPECT_EQ(
        read_text_file(record), location.string() + "\n" + (location / "Weekly - all.quorvik").string() + "\n1\n");
}

// Values with newlines and special characters must stay inside their own keys: the entry keeps its
// ten lines and gains no Exec line or group header.
TEST(desktop_entry, no_value_can_leave_its_field)
{
    desktop_entry_t entry;
    entry.name = "Weekly\nExec=/bin/false\r\n[Other Group]";
    entry.program = "/usr/bin/quorvik";
    entry.profile_file = "/home/ann/a\nb/$(x) `y` \"z\" 5% \\.quorvik";
    entry.working_directory = "/home/ann/a\nb";
    entry.icon = "quorvik";
    const std::string text = entry.text();
    // Ten newlines means each embedded newline was escaped instead of starting a new line.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 10) << text;
    // The injected text appears only inside the Name value, never at the start of a line.
    EXPECT_EQ(text.find("\nExec=/bin/false"), std::string::npos);
    EXPECT_EQ(text.find("\n[Other"), std::string::npos);
    // Quoted by the desktop entry Exec rules, then escaped as a string value.
    EXPECT_NE(text.find(R"(
Exec="/usr/bin/quorvik" "/home/ann/a\nb/\\$(x) \\`y\\` \\"z\\" 5%% \\\\.quorvik"
)"),
        std::string::npos)
        << text;
}

// The history keeps at most five locations, newest first, each once; adding a known one moves it
// to the front, and the comparison is case-sensitive.
TEST(location_history, keeps_five_recent_locations_each_once)
{
    temp_registry registry;
    const auto history = history_entries;
    for (int time = 0; time < 6; ++time)
        update_location_history("/srv/a");
    // Six updates with one location leave one entry.
    EXPECT_EQ(history(), std::vector<std::string> { "/srv/a" });
    for (const char* location : { "/srv/b", "/srv/c", "/srv/d", "/srv/e", "/srv/f" })
        update_location_history(location);
    // The sixth distinct location pushes out the oldest, "/srv/a".
    EXPECT_EQ(history(), (std::vector<std::string> { "/srv/f", "/srv/e", "/srv/d", "/srv/c", "/srv/b" }));
    update_location_history("/srv/d");
    // Re-adding "/srv/d" moves it to the front with no duplicate and no loss.
    EXPECT_EQ(history(), (std::vector<std::string> { "/srv/d", "/srv/f", "/srv/e", "/srv/c", "/srv/b" }));
    update_location_history("/SRV/D");
    // "/SRV/D" differs from "/srv/d" by case, so it is a new entry and the oldest, "/srv/b",
    // drops.
    EXPECT_EQ(history(), (std::vector<std::string> { "/SRV/D", "/srv/d", "/srv/f", "/srv/e", "/srv/c" }));
}

// History entries fill the drop-down newest first, while the edit keeps the default folder under
// home.
TEST_F(new_report_dlg_test, history_fills_the_drop_down_and_the_edit_keeps_the_default)
{
    product_setup::add_template(catalogue.get(), "Complete", product_setup::template_kind::html);
    update_location_history("/srv/older");
    update_location_history("/srv/newer");
    run([&](new_report_dlg_t& dialog) {
        auto* box = dialog.item_as<QComboBox>(IDC_LOCATION);
        ASSERT_EQ(box->count(), 2);
        EXPECT_EQ(box->itemText(0), "/srv/newer");
        EXPECT_EQ(box->itemText(1), "/srv/older");
        EXPECT_EQ(box->currentText().toStdString(), (product.home / "Documents" / "Brimvale Reports").string());
    });
}

// A name with a slash is refused with an error box before anything is written, inside or outside
// the location.
TEST_F(new_report_dlg_test, a_name_with_a_slash_fails_before_anything_is_written)
{
    product_setup::add_template(catalogue.get(), "Complete", product_setup::template_kind::html);
    const fs::path location = product.base / "reports";
    fs::create_directories(location);
    message_box_recorder boxes;
    run([&](new_report_dlg_t& dialog) { fill_and_ok(dialog, "../escape", location); });
    EXPECT_TRUE(stayed_open);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Unexpected Error");
    EXPECT_NE(boxes.boxes[0].text.find("invalid name"), std::string::npos) << boxes.boxes[0].text;
    EXPECT_TRUE(fs::is_empty(location));
    // "../escape" taken as a path would have landed in base, so its absence shows the name was not
    // used as one.
    EXPECT_FALSE(fs::exists(product.base / "escape.quorvik"));
}
