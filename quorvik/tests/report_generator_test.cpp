// The generation driver against a parser stand-in registered in a test registry store and
// created through the object runtime: the events it sends move the progress dialog, land in the
// task log or are refused by the dispatch checks; cancel, failing parses and the subscription.
#include <gtest/gtest.h>

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "generation/progress_dlg.h"
#include "generation/report_generator.h"
#include "parser/test_parser.h"
#include "platform/com_error.h"
#include "platform/variant.h"
#include "resources/resource_ids.h"
#include "support/fake_profile.h"
#include "support/qt_test_support.h"
#include "support/unattended.h"
#include "testing/temp_registry.h"

namespace {

constexpr const char* parser_library = "libquorvik_parser_probe.so";

std::string read_text(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One event call as a parser makes it; `arguments` in their declared order.
HRESULT invoke(
    IDispatch* sink, DISPID id, std::vector<variant_t> arguments, WORD flags = DISPATCH_METHOD, bool named = false)
{
    // An IDispatch call takes its arguments last first: rgvarg[0] is the last declared argument.
    // So on_task("Reading", 30) goes out as {30, "Reading"}, and the sink reads the name and
    // weight in the right places.
    std::vector<VARIANT> reversed;
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
        reversed.push_back(it->get());
    // When named is set, the call carries one named-argument id, 0, for the first argument. This
    // is how the sink's refusal of named arguments is tested; otherwise no names are passed.
    DISPID name = 0;
    DISPPARAMS params { reversed.data(), named ? &name : nullptr, static_cast<UINT>(reversed.size()), named ? 1u : 0u };
    UINT arg_error = 0;
    // No interface id, locale, result or exception info is passed, so only the HRESULT the sink
    // returns is checked.
    return sink->Invoke(id, GUID {}, 0, flags, &params, nullptr, nullptr, &arg_error);
}

// The progress dialog the windowed front end gave the generator.
progress_dlg_t& dialog_of(report_generator_t& generator)
{
    // If the front end gave anything other than a progress_dlg_t, the reference dynamic_cast
    // throws std::bad_cast. The test then fails instead of reading controls that are not there.
    return dynamic_cast<progress_dlg_t&>(generator.run_progress());
}

class report_generator_test : public ::testing::Test {
protected:
    // The working folder becomes the temporary folder first, because task_log reads tasklog.txt
    // there. The profile points at options whose location already holds a URL, so no file name is
    // asked for. Every test starts with a parse that just succeeds.
    report_generator_test()
    {
        previous_folder = std::filesystem::current_path();
        std::filesystem::current_path(folder.path().toStdString());
        library = dlopen(build_library(parser_library).c_str(), RTLD_NOW);
        configure = reinterpret_cast<test_parser_configure_fn>(dlsym(library, "test_parser_configure"));
        sinks = reinterpret_cast<test_parser_sinks_fn>(dlsym(library, "test_parser_sinks"));
        location.url = u"/reports/weekly.xml";
        options.location = &location;
        profile.options = &options;
        profile.name = u"Weekly";
        profile.report = u"/reports/weekly.xml";
        parses_with([](IDispatch*) { return S_OK; });
    }
    // The parser's callback is cleared before the library is closed and the fixture's action goes
    // away. No later parse can then reach this fixture. The working folder is restored before the
    // temporary folder is removed.
    ~report_generator_test() override
    {
        configure(nullptr, nullptr, 0);
        std::filesystem::current_path(previous_folder);
        dlclose(library);
    }

    void parses_with(std::function<HRESULT(IDispatch*)> body, int flags = 0)
    {
        action = std::move(body);
        configure(&run_action, this, flags);
    }
    // Every parse is counted, so a run that fails before the parser is created can be shown to
    // leave parses at 0. The body's HRESULT becomes the parse result.
    static HRESULT run_action(IDispatch* sink, IProfile*, void* context)
    {
        auto* self = static_cast<report_generator_test*>(context);
        ++self->parses;
        return self->action(sink);
    }

    // Runs the generator and gives the error it raised, or nothing.
    std::optional<com_error> run_generator(QWidget* parent = nullptr)
    {
        // Only com_error is caught here. Other exceptions, such as the runtime_error for a second
        // subscription, leave run_generator, which is why that test calls run directly.
        try {
            generator.run(parent, &profile);
        } catch (const com_error& error) {
            return error;
        }
        return std::nullopt;
    }

    // These read the dialog's controls by resource id while it exists, so the tests call them from
    // inside a parse body.
    int overall() { return dialog_of(generator).item_as<QProgressBar>(IDC_PROGRESS_OVERALL)->value(); }
    QString task_name() { return dialog_of(generator).item_as<QLabel>(IDC_PROGRESS_TASK_NAME)->text(); }
    QString sub_text() { return dialog_of(generator).item_as<QLabel>(IDC_PROGRESS_SUB_TEXT)->text(); }
    std::string task_log() { return read_text(std::filesystem::path(folder.path().toStdString()) / "tasklog.txt"); }

    // The test store is declared first, so it is destroyed last. The parser stays registered until
    // the generator, destroyed first, is gone.
    temp_registry registry { parser_library };
    QTemporaryDir folder;
    std::filesystem::path previous_folder;
    void* library { nullptr };
    test_parser_configure_fn configure { nullptr };
    test_parser_sinks_fn sinks { nullptr };
    std::function<HRESULT(IDispatch*)> action;
    // Counts how many times run_action has run.
    int parses { 0 };
    fake_url_location location;
    fake_export_options options;
    fake_profile profile;
    // The generator that most tests use. A generator runs once, so tests that need another run
    // build their own.
    report_generator_t generator;
};

TEST_F(report_generator_test, task_events_move_both_bars_by_weight)
{
    struct seen {
        int overall;
        QString task;
        QString sub_text;
    };
    std::vector<seen> steps;
    parses_with([&](IDispatch* sink) {
        // The dialog is already on screen when the parser is called.
        EXPECT_TRUE(dialog_of(generator).window()->isVisible());
        auto step = [&](std::vector<std::pair<DISPID, std::vector<variant_t>>> calls) {
            for (auto& [id, arguments] : calls)
                EXPECT_EQ(invoke(sink, id, arguments), S_OK);
            steps.push_back({ overall(), task_name(), sub_text() });
        };
        // The three tasks weigh 30, 30 and 40, 100 in all. Here "Reading" completes fully: overall
        // = 0 + 30 × 100% = 30.
        step({ { DISPID_on_task, { variant_t(u"Reading"), variant_t(LONG(30)) } },
            { DISPID_on_sub_task, { variant_t(u"access.log") } },
            { DISPID_on_sub_percent, { variant_t(LONG(100)) } } });
        // A new task starts where the last one ended: 30 + 30 × 50% = 45. At 100%, the next step
        // gives 60.
        step({ { DISPID_on_task, { variant_t(u"Counting"), variant_t(LONG(30)) } },
            { DISPID_on_sub_percent, { variant_t(LONG(50)) } } });
        step({ { DISPID_on_sub_percent, { variant_t(LONG(100)) } } });
        // 60 + 40 × 100% = 100. Information and warning events leave the bars alone, and only the
        // warning reaches the task log.
        step({ { DISPID_on_task, { variant_t(u"Drawing"), variant_t(LONG(40)) } },
            { DISPID_on_sub_percent, { variant_t(LONG(100)) } },
            { DISPID_on_information, { variant_t(u"10000 requests") } },
            { DISPID_on_warning, { variant_t(u"3 malformed lines") } } });
        return S_OK;
    });
    EXPECT_FALSE(run_generator());
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(steps[0].overall, 30);
    EXPECT_EQ(steps[0].task, "Reading");
    EXPECT_EQ(steps[0].sub_text, "access.log");
    EXPECT_EQ(steps[1].overall, 45);
    EXPECT_EQ(steps[1].task, "Counting");
    EXPECT_EQ(steps[2].overall, 60);
    EXPECT_EQ(steps[3].overall, 100);
    // The dialog's window is gone after the run, while the dialog object can still be reached
    // through the generator.
    EXPECT_EQ(dialog_of(generator).window(), nullptr) << "the dialog is gone after the run";
    EXPECT_EQ(task_log(), "Warning:3 malformed lines\n") << "information stays out of the task log";
    EXPECT_EQ(profile.report, u"/reports/weekly.xml") << "a remembered URL asks nothing";
}

TEST_F(report_generator_test, dispatch_checks_come_in_order_and_refusals_have_no_effect)
{
    struct dispatch_case {
        const char* what;
        DISPID id;
        std::vector<variant_t> arguments;
        WORD flags;
        bool named;
        HRESULT expected;
    };
    // The order of the cases shows which check wins. Named arguments are refused before the id is
    // looked up, the id before the kind of call, and the kind of call before the count, which
    // comes before the types. A property get or put is answered S_OK and does nothing.
    const std::vector<dispatch_case> cases = {
        { "named argument before unknown id", 99, { variant_t(LONG(1)) }, DISPATCH_METHOD, true, DISP_E_NONAMEDARGS },
        { "named argument on a known event", DISPID_on_sub_task, { variant_t(u"x") }, DISPATCH_METHOD, true,
            DISP_E_NONAMEDARGS },
        { "unknown id before the kind of call", 7, {}, DISPATCH_PROPERTYGET, false, DISP_E_MEMBERNOTFOUND },
        { "id 0", 0, {}, DISPATCH_METHOD, false, DISP_E_MEMBERNOTFOUND },
        { "property get before the count", DISPID_on_task, {}, DISPATCH_PROPERTYGET, false, S_OK },
        { "property put ignored", DISPID_on_sub_task, { variant_t(u"put") }, DISPATCH_PROPERTYPUT, false, S_OK },
        { "too many arguments", DISPID_on_sub_percent, { variant_t(LONG(1)), variant_t(LONG(2)) }, DISPATCH_METHOD,
            false, DISP_E_BADPARAMCOUNT },
        { "too few arguments", DISPID_on_task, { variant_t(u"Reading") }, DISPATCH_METHOD, false,
            DISP_E_BADPARAMCOUNT },
        { "weight that is no number", DISPID_on_task, { variant_t(u"Reading"), variant_t(u"heavy") }, DISPATCH_METHOD,
            false, DISP_E_BADVARTYPE },
        { "percent that is no number", DISPID_on_sub_percent, { variant_t(u"half") }, DISPATCH_METHOD, false,
            DISP_E_BADVARTYPE },
    };
    parses_with([&](IDispatch* sink) {
        for (const auto& c : cases) {
            EXPECT_EQ(invoke(sink, c.id, c.arguments, c.flags, c.named), c.expected) << c.what;
            // Every refused or ignored call leaves the dialog's initial texts and a bar at 0.
            EXPECT_EQ(task_name(), "Over all progress:") << c.what << ": a refused call has no effect";
            EXPECT_EQ(sub_text(), "Scanning file ***.log...") << c.what;
            EXPECT_EQ(overall(), 0) << c.what;
        }
        // Arguments of another type are converted: a weight given as text, a text given as number.
        EXPECT_EQ(invoke(sink, DISPID_on_task, { variant_t(u"Reading"), variant_t(u"25") }), S_OK);
        EXPECT_EQ(invoke(sink, DISPID_on_sub_task, { variant_t(LONG(42)) }), S_OK);
        EXPECT_EQ(invoke(sink, DISPID_on_sub_percent, { variant_t(u"100") }), S_OK);
        EXPECT_EQ(task_name(), "Reading");
        EXPECT_EQ(sub_text(), "42");
        EXPECT_EQ(overall(), 25);
        return S_OK;
    });
    EXPECT_FALSE(run_generator());
}

TEST_F(report_generator_test, cancel_fails_the_next_percent_and_the_run)
{
    HRESULT after_cancel = S_OK;
    std::optional<error_record> sink_error;
    parses_with([&](IDispatch* sink) {
        invoke(sink, DISPID_on_task, { variant_t(u"Reading"), variant_t(LONG(100)) });
        invoke(sink, DISPID_on_sub_percent, { variant_t(LONG(10)) });
        // Cancel is pressed through the dialog's own button, as a user would.
        QTest::mouseClick(dialog_of(generator).item_as<QPushButton>(IDC_CANCEL), Qt::LeftButton);
        // Events other than the percent still work.
        EXPECT_EQ(invoke(sink, DISPID_on_sub_task, { variant_t(u"still reading") }), S_OK);
        // After the cancel, the percent event fails with E_FAIL. It also sets error info
        // (description "cancelled by user", source on_sub_percent), and take_error_info collects
        // that.
        after_cancel = invoke(sink, DISPID_on_sub_percent, { variant_t(LONG(20)) });
        sink_error = take_error_info();
        // The only task weighs 100 and had reached 10% before the cancel, so overall stays at 10.
        EXPECT_EQ(overall(), 10) << "the bars stay where they were";
        // A parser gives up with the failure the event returned, and its description.
        if (sink_error)
            set_error_info(*sink_error);
        return after_cancel;
    });
    auto error = run_generator();
    EXPECT_EQ(after_cancel, E_FAIL);
    ASSERT_TRUE(sink_error);
    EXPECT_EQ(sink_error->description, u"cancelled by user");
    EXPECT_EQ(sink_error->source, u"on_sub_percent");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), E_FAIL);
    EXPECT_STREQ(error->what(), "cancelled by user");
    EXPECT_EQ(dialog_of(generator).window(), nullptr);
}

TEST_F(report_generator_test, error_events_go_to_the_task_log_without_a_parent)
{
    // A task log left from an earlier run is replaced, not appended to: the expected log holds
    // only this run's two lines.
    std::ofstream(folder.filePath("tasklog.txt").toStdString()) << "left from an earlier run\n";
    parses_with([](IDispatch* sink) {
        invoke(sink, DISPID_on_error, { variant_t(u"cannot read /var/log/a.log") });
        invoke(sink, DISPID_on_error, { variant_t(u"Zugriff verweigert: b.log \u2013 \u00fc") });
        return S_OK;
    });
    // Records message boxes. Without a parent, an error must not show any.
    message_box_recorder boxes;
    EXPECT_FALSE(run_generator());
    // Non-ASCII error text lands in the log byte for byte as UTF-8.
    EXPECT_EQ(task_log(), "Error:cannot read /var/log/a.log\nError:Zugriff verweigert: b.log \u2013 \u00fc\n");
    EXPECT_TRUE(boxes.boxes.empty());
}

// Warnings are what a report is made without: whoever watches the run sees them, on standard
// error when nobody can (a scheduled run), in the progress dialog otherwise, and in the task log.
TEST_F(report_generator_test, warnings_reach_whoever_watches_the_run)
{
    struct watch_case {
        const char* what;
        bool unattended;
        std::string standard_error;
        std::vector<QString> dialog_shows; // after each event
    };
    const watch_case cases[] = {
        { "unattended", true,
            "Warning: access.log: 3 malformed lines skipped\nError: Cannot read b.log: Permission denied\n"
            "Warning: The report type names the unknown section \"X\"; it is left out.\n",
            { "", "", "" } },
        { "with a display", false, "",
            { "Warning: access.log: 3 malformed lines skipped", "Warning: access.log: 3 malformed lines skipped",
                "2 warnings, the latest: The report type names the unknown section \"X\"; it is left out." } },
    };
    for (const auto& c : cases) {
        // A generator runs once: each case has its own.
        report_generator_t watched;
        // What the warnings label showed after each of the three events.
        std::vector<QString> shown;
        parses_with([&](IDispatch* sink) {
            // The label of the generator made for this case, not of the fixture's generator.
            auto label = [&] { return dialog_of(watched).item_as<QLabel>(IDC_PROGRESS_WARNINGS)->text(); };
            EXPECT_EQ(invoke(sink, DISPID_on_warning, { variant_t(u"access.log: 3 malformed lines skipped") }), S_OK);
            shown.push_back(label());
            EXPECT_EQ(invoke(sink, DISPID_on_error, { variant_t(u"Cannot read b.log: Permission denied") }), S_OK);
            shown.push_back(label());
            EXPECT_EQ(invoke(sink, DISPID_on_warning,
                          { variant_t(u"The report type names the unknown section \"X\"; it is left out.") }),
                S_OK);
            shown.push_back(label());
            save_screenshot(dialog_of(watched).window(), "progress_warnings");
            return S_OK;
        });
        // The unattended flag decides where warnings go. It is reset after the run so that later
        // cases and tests run attended.
        set_unattended(c.unattended);
        ::testing::internal::CaptureStderr();
        std::string failure;
        try {
            watched.run(nullptr, &profile);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        const std::string standard_error = ::testing::internal::GetCapturedStderr();
        set_unattended(false);
        EXPECT_EQ(failure, "") << c.what;
        // Unattended runs write warnings and errors, each with its prefix, to standard error, and
        // the label stays empty. With a display, the error leaves the label alone, and a second
        // warning turns it into a count plus the latest text.
        EXPECT_EQ(standard_error, c.standard_error) << c.what;
        EXPECT_EQ(shown, c.dialog_shows) << c.what;
        // The task log holds the same lines in both modes.
        EXPECT_EQ(task_log(),
            "Warning:access.log: 3 malformed lines skipped\nError:Cannot read b.log: Permission denied\n"
            "Warning:The report type names the unknown section \"X\"; it is left out.\n")
            << c.what;
    }
}

TEST_F(report_generator_test, with_a_parent_errors_are_boxes_and_the_parent_is_disabled_meanwhile)
{
    QWidget parent;
    // The parent is shown so that its being disabled during the parse can be seen.
    parent.show();
    bool enabled_during_parse = true;
    parses_with([&](IDispatch* sink) {
        // Taken inside the parse, while the run holds the parent disabled.
        enabled_during_parse = parent.isEnabled();
        invoke(sink, DISPID_on_error, { variant_t(u"cannot read a.log") });
        return S_OK;
    });
    message_box_recorder boxes;
    EXPECT_FALSE(run_generator(&parent));
    EXPECT_FALSE(enabled_during_parse);
    EXPECT_TRUE(parent.isEnabled());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, "cannot read a.log");
    EXPECT_EQ(boxes.boxes[0].caption, "Brimvale Analyzer");
    EXPECT_EQ(boxes.boxes[0].type, MB_OK | MB_ICONERROR);
    // With a parent, errors become boxes with the error icon and never reach the task log.
    EXPECT_EQ(task_log(), "");
}

TEST_F(report_generator_test, failing_parse_carries_the_parsers_description_when_it_supports_error_info)
{
    // The failing parse sets error info first. The generator then builds its com_error from that
    // description instead of a generic message for E_FAIL.
    auto fail_with_description = [](IDispatch*) {
        error_record record;
        record.description = u"no readable log: /var/log/apache2/access.log*";
        record.source = u"Parser.Parse";
        set_error_info(record);
        return E_FAIL;
    };
    QWidget parent;
    parses_with(fail_with_description);
    auto error = run_generator(&parent);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), E_FAIL);
    EXPECT_STREQ(error->what(), "no readable log: /var/log/apache2/access.log*");
    // The parent is enabled again even when the run ends by throwing.
    EXPECT_TRUE(parent.isEnabled()) << "the parent is enabled again before the error leaves";
    EXPECT_EQ(dialog_of(generator).window(), nullptr);

    report_generator_t other;
    parses_with(fail_with_description, test_parser_no_error_info);
    try {
        other.run(nullptr, &profile);
        FAIL() << "the parse failed";
    } catch (const com_error& failure) {
        EXPECT_EQ(failure.code(), E_FAIL);
        EXPECT_FALSE(failure.has_description()) << "a parser without error information gives the code alone";
    }
}

TEST_F(report_generator_test, subscription_lasts_until_destruction_and_only_once)
{
    int during_parse = 0;
    parses_with([&](IDispatch*) {
        during_parse = sinks();
        return S_OK;
    });
    {
        report_generator_t own;
        own.run(nullptr, &profile);
        EXPECT_EQ(during_parse, 1);
        // The sink stays subscribed after run returns and is removed only when the generator is
        // destroyed.
        EXPECT_EQ(sinks(), 1) << "the subscription ends with the object, not with the run";
        try {
            // A second run on the same object tries to subscribe again and throws a runtime_error.
            // run_generator would not catch that, so run is called directly.
            own.run(nullptr, &profile);
            FAIL() << "a second subscription must be refused";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Cannot double advise.");
        }
    }
    // Destroying own removed its subscription.
    EXPECT_EQ(sinks(), 0);
}

TEST_F(report_generator_test, runs_that_cannot_start_the_parser)
{
    // The save location is cancelled: the task log is emptied, the parser never created.
    std::ofstream(folder.filePath("tasklog.txt").toStdString()) << "old\n";
    // With an empty URL the generator asks for a save location, and Escape cancels that dialog.
    // The old task log is emptied before the parser would be created, and no parse happens.
    location.url = u"";
    when_modal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
    auto cancelled = run_generator();
    ASSERT_TRUE(cancelled);
    EXPECT_STREQ(cancelled->what(), "No report file name specified");
    EXPECT_EQ(parses, 0);
    EXPECT_EQ(task_log(), "");

    location.url = u"/reports/weekly.xml";
    parses_with([](IDispatch*) { return S_OK; }, test_parser_no_connection_points);
    report_generator_t without_points;
    try {
        without_points.run(nullptr, &profile);
        FAIL();
    } catch (const com_error& error) {
        EXPECT_EQ(error.code(), E_NOINTERFACE);
    }
    EXPECT_EQ(parses, 0);

    // While this empty store exists the class cannot be found. Creating the parser fails with
    // REGDB_E_CLASSNOTREG, and the message says how to register it.
    temp_registry empty_store;
    report_generator_t unregistered;
    try {
        unregistered.run(nullptr, &profile);
        FAIL();
    } catch (const com_error& error) {
        EXPECT_EQ(error.code(), REGDB_E_CLASSNOTREG);
        EXPECT_STREQ(error.what(),
            "The log parser is not installed: its class {C079CF44-3B8A-462A-BF94-FBF36DA1589B} is not registered "
            "(error 0x80040154). Register it with: brimsvr LIBDIR/brimvale/liblogparser.so (an installed quorvik "
            "registers it when it starts).");
    }
}

} // namespace
