// The profile-file run and the New Report run, with a parser stand-in registered in the test
// store: the first profile of a file is made and the file written back, a file without a
// profile and a failing run leave the file as it was, a cancelled New Report dialog makes
// nothing and touches no setting, a rerun writes its data beside the report, and a profile that
// is being run is not run a second time at once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <optional>

#include "catalogue/template_catalogue.h"
#include "common/utf.h"
#include "parser/test_parser.h"
#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/variant.h"
#include "resources/resource_ids.h"
#include "run/new_report_run.h"
#include "run/report_runs.h"
#include "support/product_settings.h"
#include "support/product_setup.h"
#include "support/qt_test_support.h"
#include "support/unattended.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* parser_library = "libquorvik_parser_probe.so";

// A profile of the text format whose report file is settled by its URL, so nothing is asked.
std::string profile_element(const std::string& name, const fs::path& report,
    const fs::path& templates = source_path("quorvik/tests/data/templates"))
{
    return "<Profile Name=\"" + name + "\" Description=\"\" WorkDir=\"\" Template=\"" + templates.string()
        + "\" ReportDir=\"" + report.string()
        + "\" TypeName=\"\"><TimeRange Id=\"trAll\"/><ImportOptions xsi:nil=\"true\"/>"
          "<ExportOptions Title=\"\"><FormatOptions Format=\"ffText\"/><URLLocation URL=\""
        + report.string() + "\" UserName=\"\" Password=\"\"/></ExportOptions></Profile>";
}

std::string profiles_document(const std::string& profiles)
{
    return "<?xml version=\"1.0\"?>\n<Profiles xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" + profiles
        + "</Profiles>\n";
}

std::string report_of(IProfiles* profiles, LONG index)
{
    com_ptr<IProfile> profile;
    check(profiles->item(variant_t(index).get(), profile.put()));
    bstr_t report;
    check(profile->get_report(report.put()));
    return report.utf8();
}

class report_runs_test : public ::testing::Test {
protected:
    report_runs_test()
    {
        product.registry.register_library(parser_library);
        fs::copy_file(source_path("root/complete.xml"), product.root / "complete.xml");
        library = dlopen(build_library(parser_library).c_str(), RTLD_NOW);
        configure = reinterpret_cast<test_parser_configure_fn>(dlsym(library, "test_parser_configure"));
        configure(&write_data, this, 0);
        // The parser's task log goes to the current folder.
        previous_folder = fs::current_path();
        fs::current_path(product.base);
        // The view prompt neither asks nor opens.
        auto settings = registry_key_t::create(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer\\GenerationDoneDialog");
        settings.write_dword("disabled", 1);
        settings.write_dword("result", IDNO);
    }
    ~report_runs_test() override
    {
        configure(nullptr, nullptr, 0);
        fs::current_path(previous_folder);
    }

    // What the stand-in parser does: writes the report data at the profile's report path (each
    // run 10000 requests more than the one before), or fails with a description when the test
    // says so.
    static HRESULT write_data(IDispatch*, IProfile* profile, void* context)
    {
        auto* self = static_cast<report_runs_test*>(context);
        ++self->parses;
        if (self->parser_fails) {
            set_error_info({ u"cannot read the logs", u"Parser.Parse", {}, {}, 0 });
            return E_FAIL;
        }
        bstr_t report;
        profile->get_report(report.put());
        self->data_files.push_back(report.utf8());
        std::string data = read_text_file(source_path("quorvik/tests/data/weekly.xml"));
        data.replace(data.find("10000"), 5, std::to_string(10000 * self->parses));
        std::ofstream out(report.utf8(), std::ios::binary | std::ios::trunc);
        out << data;
        return out.good() ? S_OK : E_FAIL;
    }

    product_setup product;
    void* library { nullptr };
    test_parser_configure_fn configure { nullptr };
    fs::path previous_folder;
    int parses { 0 };
    std::vector<std::string> data_files; // where each parse was told to write
    bool parser_fails { false };
};

} // namespace

TEST_F(report_runs_test, first_profile_is_made_and_both_are_written_back)
{
    const fs::path file = product.base / "Two.quorvik";
    const fs::path first = product.base / "first.xml", second = product.base / "second.xml";
    std::ofstream(file) << profiles_document(profile_element("First", first) + profile_element("Second", second));
    template_catalogue_t catalogue;
    run_profile_file(catalogue, file);

    EXPECT_EQ(parses, 1);
    EXPECT_EQ(read_text_file(product.base / "first.txt"), "Requests: 10000\n");
    EXPECT_FALSE(fs::exists(product.base / "second.txt"));
    const auto stored = product_setup::load_profiles(file);
    LONG count = 0;
    check(stored->get_count(&count));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(report_of(stored.get(), 0), (product.base / "first.txt").string());
    EXPECT_EQ(report_of(stored.get(), 1), second.string());
}

TEST_F(report_runs_test, failures_leave_the_profile_file_as_it_was)
{
    struct failure_case {
        const char* what;
        std::string document;
        bool parser_fails;
        std::string message;
    };
    const fs::path report = product.base / "weekly.xml";
    const failure_case cases[] = {
        { "no profile", profiles_document(""), false, "not a valid Brimvale Analyzer profile file" },
        { "parser fails", profiles_document(profile_element("Weekly", report)), true, "cannot read the logs" },
    };
    for (const auto& c : cases) {
        const fs::path file = product.base / "Weekly.quorvik";
        std::ofstream(file) << c.document;
        const auto written = fs::last_write_time(file);
        parser_fails = c.parser_fails;
        template_catalogue_t catalogue;
        try {
            run_profile_file(catalogue, file);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.what;
        }
        EXPECT_EQ(read_text_file(file), c.document) << c.what;
        EXPECT_EQ(fs::last_write_time(file), written) << c.what;
        EXPECT_FALSE(fs::exists(product.base / "weekly.txt")) << c.what;
    }
}

TEST_F(report_runs_test, files_that_are_no_profile_fail_with_what_they_are)
{
    struct load_case {
        const char* what;
        std::string file_name;
        std::optional<std::string> text; // none: no file at all
        std::string expected;
    };
    const fs::path missing = product.base / "missing.quorvik";
    const fs::path log = product.base / "access.log";
    const fs::path empty = product.base / "empty.quorvik";
    const load_case cases[] = {
        { "missing", missing.string(), std::nullopt,
            "cannot open '" + missing.string() + "': No such file or directory" },
        { "a log file", log.string(),
            "10.0.0.1 - - [17/May/2015:10:05:03 +0000] \"GET / HTTP/1.1\" 200 512 \"-\" \"curl/7.0\"\n",
            "not a report profile file: " + log.string() },
        { "an empty file", empty.string(), "", "not a report profile file: " + empty.string() },
    };
    for (const auto& c : cases) {
        if (c.text)
            std::ofstream(c.file_name) << *c.text;
        template_catalogue_t catalogue;
        try {
            run_profile_file(catalogue, c.file_name);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const com_error& error) {
            EXPECT_TRUE(FAILED(error.code())) << c.what;
            EXPECT_EQ(std::string(error.what()), c.expected) << c.what;
        }
        if (c.text) {
            EXPECT_EQ(read_text_file(c.file_name), *c.text) << c.what << ": left as it was";
        }
    }
    EXPECT_EQ(parses, 0);
}

TEST_F(report_runs_test, a_profile_file_name_that_is_not_utf8_is_used_as_it_is)
{
    // Latin-1 "Wöchentlich": the byte 0xF6 alone is no UTF-8.
    const fs::path file = product.base / "W\xF6" "chentlich.quorvik";
    const fs::path report = product.base / "weekly.xml";
    const std::string document = profiles_document(profile_element("Weekly", report));
    std::ofstream(file) << document;
    template_catalogue_t catalogue;
    run_profile_file(catalogue, file);
    EXPECT_EQ(parses, 1);
    EXPECT_EQ(read_text_file(product.base / "weekly.txt"), "Requests: 10000\n");
    EXPECT_NE(read_text_file(file).find((product.base / "weekly.txt").string()), std::string::npos)
        << "written back under its own name";
    for (const auto& entry : fs::directory_iterator(product.base))
        EXPECT_EQ(entry.path().filename().string().find("\xEF\xBF\xBD"), std::string::npos)
            << "no file under a replaced name: " << entry.path();
}

// A New Report run remembers what it settled in its profile file, so that the profile then runs
// unattended (as its menu entry or a scheduler would) without asking anything.
TEST_F(report_runs_test, a_new_report_run_saves_its_profile_for_the_next_run)
{
    fs::copy_file(
        source_path("quorvik/tests/data/templates/report_text.xsl"), product.root / "templates" / "report_text.xsl");
    const fs::path location = product.base / "reports";
    fs::create_directories(location);
    template_catalogue_t catalogue;
    product_setup::add_template(catalogue.profiles.get(), "Plain", product_setup::template_kind::text, "", "templates");

    when_modal([&](QWidget*) {
        auto* list = QApplication::activeModalWidget()->findChild<QListWidget*>(QString::number(IDC_TEMPLATE_LIST));
        ASSERT_NE(list, nullptr);
        list->setCurrentRow(list->count() - 1);
        auto* modal = QApplication::activeModalWidget();
        QTest::keyClicks(modal->findChild<QLineEdit*>(QString::number(IDC_REPORT_NAME)), "Weekly");
        modal->findChild<QComboBox*>(QString::number(IDC_LOCATION))
            ->setEditText(QString::fromStdString(location.string()));
        modal->findChild<QPushButton*>(QString::number(IDC_OK))->click();
    });
    // Then the Save As dialog, "Don't ask me again" kept checked.
    QTimer save_as;
    QObject::connect(&save_as, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        save_as.stop();
        dialog->setDirectory(QString::fromStdString(location.string()));
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        name->setText("weekly");
        QTest::keyClick(name, Qt::Key_Return);
    });
    save_as.start(10);
    run_new_report(catalogue);
    save_as.stop();
    ASSERT_EQ(parses, 1);
    EXPECT_EQ(read_text_file(location / "weekly.txt"), "Requests: 10000\n");

    const std::string saved = read_text_file(location / "Weekly.quorvik");
    EXPECT_NE(saved.find("URL=\"" + (location / "weekly.xml").string() + "\""), std::string::npos) << saved;
    EXPECT_NE(saved.find("ReportDir=\"" + (location / "weekly.txt").string() + "\""), std::string::npos) << saved;

    set_unattended(true);
    template_catalogue_t next;
    try {
        run_profile_file(next, location / "Weekly.quorvik");
    } catch (const std::exception& error) {
        ADD_FAILURE() << error.what();
    }
    set_unattended(false);
    EXPECT_EQ(parses, 2);
}

TEST_F(report_runs_test, cancelled_new_report_makes_nothing_and_reads_no_setting)
{
    delete_registry_tree(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer\\GenerationDoneDialog");
    template_catalogue_t catalogue;
    when_modal([](QWidget* modal) { modal->findChild<QPushButton*>(QString::number(IDC_CANCEL))->click(); });
    run_new_report(catalogue);
    EXPECT_EQ(parses, 0);
    EXPECT_FALSE(
        registry_key_t::open_if_exists(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer\\GenerationDoneDialog"));
}

// Each run writes its data beside the report an earlier run made, never over it: a run that
// fails later leaves that report whole, and the data file is always the latest run's.
TEST_F(report_runs_test, reruns_write_their_data_beside_the_report)
{
    const fs::path templates = product.base / "templates";
    fs::copy(source_path("quorvik/tests/data/templates"), templates);
    const fs::path file = product.base / "Weekly.quorvik";
    const fs::path report = product.base / "weekly.txt", data = product.base / "weekly.xml";
    std::ofstream(file) << profiles_document(profile_element("Weekly", data, templates));
    for (int run = 1; run <= 2; ++run) {
        template_catalogue_t catalogue;
        run_profile_file(catalogue, file);
        EXPECT_EQ(read_text_file(report), "Requests: " + std::to_string(10000 * run) + "\n");
        EXPECT_NE(read_text_file(data).find("Requests=\"" + std::to_string(10000 * run) + "\""), std::string::npos)
            << "run " << run << ": the data file is the latest run's";
    }
    EXPECT_EQ(data_files, (std::vector<std::string> { data.string(), data.string() }));
    const auto stored = product_setup::load_profiles(file);
    EXPECT_EQ(report_of(stored.get(), 0), report.string()) << "the profile keeps its finished report";

    std::ofstream(templates / "report_text.xsl") << "<xsl:stylesheet>";
    template_catalogue_t catalogue;
    EXPECT_THROW(run_profile_file(catalogue, file), std::exception);
    EXPECT_EQ(read_text_file(report), "Requests: 20000\n") << "a failed run destroyed the report before it";
    EXPECT_EQ(data_files.back(), data.string());
}

namespace {

// The lock another run of a profile file holds while it runs.
struct other_run {
    explicit other_run(const fs::path& file)
        : fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC))
    {
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    ~other_run() { end(); }
    void end()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    int fd;
};

// The text of control `id` of the visible top-level window that has one, or "".
std::string visible_text(int id)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            if (auto* label = window->findChild<QLabel*>(QString::number(id)))
                return label->text().toStdString();
    return "";
}

} // namespace

// A run of a profile file that another run is making: unattended it fails at once and makes
// nothing; with someone to see it, it waits with the progress dialog saying why, and then runs,
// or ends when the user cancels.
TEST_F(report_runs_test, a_profile_being_run_is_not_run_twice_at_once)
{
    const fs::path file = product.base / "Weekly.quorvik";
    std::ofstream(file) << profiles_document(profile_element("Weekly", product.base / "weekly.xml"));
    const std::string why = "the profile " + file.string() + " is already being run";

    {
        other_run running(file);
        set_unattended(true);
        template_catalogue_t catalogue;
        try {
            run_profile_file(catalogue, file);
            ADD_FAILURE() << "ran while another run held the profile";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), why);
        }
        set_unattended(false);
        EXPECT_EQ(parses, 0);
    }

    {
        other_run running(file);
        std::string shown;
        QTimer::singleShot(0, [&] {
            shown = visible_text(IDC_PROGRESS_SUB_TEXT);
            running.end();
        });
        template_catalogue_t catalogue;
        run_profile_file(catalogue, file);
        EXPECT_EQ(shown, why);
        EXPECT_EQ(parses, 1) << "the waiting run runs once the other has ended";
    }

    {
        other_run running(file);
        QTimer::singleShot(0, [&] {
            for (QWidget* window : QApplication::topLevelWidgets())
                if (auto* cancel = window->findChild<QPushButton*>(QString::number(IDC_CANCEL));
                    cancel && window->isVisible())
                    cancel->click();
        });
        template_catalogue_t catalogue;
        try {
            run_profile_file(catalogue, file);
            ADD_FAILURE() << "ran although the wait was cancelled";
        } catch (const std::exception& error) {
            EXPECT_EQ(std::string(error.what()), "cancelled by user");
        }
        EXPECT_EQ(parses, 1);
    }
}
