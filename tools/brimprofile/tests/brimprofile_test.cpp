// brimprofile as a process, against a registry store of the test's own: the profile files it
// makes and changes, read back through the configuration component, run by quorvik without a
// display; the installed example profile; and every refusal with its reason and exit code.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/registry_key.h"
#include "platform/variant.h"
#include "platform/xml/document.h"
#include "reportcfg/classes.h"
#include "reportcfg/iformatoptions.h"
#include "reportcfg/ipersistxml.h"
#include "reportcfg/iprofiles.h"
#include "reportcfg/iprotectedurl.h"
#include "reportcfg/itimerange.h"
#include "testing/run_program.h"
#include "testing/temp_registry.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes exactly as written, so two reads of an unchanged file compare equal;
// a file that cannot be opened gives an empty string.
std::string read_text(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// The section ids of the installed report type, in order, as the file lists them.
std::string sections_of_complete()
{
    // A failed load is reported through EXPECT_TRUE but does not stop the test. The Id of each
    // child of the document element is joined with commas, so children Summary and MonthlyHistory
    // give "Summary,MonthlyHistory", and a child without Id adds an empty entry.
    xml::document_t complete;
    EXPECT_TRUE(complete.load(std::string_view(source_path("root/complete.xml").string())));
    std::string ids;
    for (const auto& section : complete.document_element()->child_elements())
        ids += (ids.empty() ? "" : ",") + to_utf8(section.get_attribute(u"Id").value_or(u""));
    return ids;
}

// Each test gets a temporary folder, a copy of the root directory, a RootDirectory entry pointing
// at that copy, a runtime folder and a two-line access log; the destructor removes the folder and
// restores the environment.
class brimprofile_test : public ::testing::Test {
protected:
    // The registry member is built before this body runs, so the RootDirectory written below goes
    // into the store the test starts with.
    brimprofile_test()
    {
        CoInitialize(nullptr);
        // mkdtemp fills in the six X's in place and creates the folder, so the pattern's own
        // buffer is passed.
        std::string pattern = (fs::temp_directory_path() / "brimprofile_test-XXXXXX").string();
        base = mkdtemp(pattern.data());
        // A root directory of the test's own: quorvik writes its template catalogue there.
        root = base / "root";
        fs::copy(source_path("root"), root, fs::copy_options::recursive);
        // The copy from the source tree must not bring a catalogue along, so any catalogue found
        // there after a run was written by quorvik.
        fs::remove(root / "report_templates.xml");
        // The component and quorvik find their templates through this entry, which is why a new
        // profile's template is root/templates.
        registry_key_t::create(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer")
            .write_string("RootDirectory", root.string());
        fs::create_directories(base / "runtime");
        // Under the XDG base directory rules the runtime folder must belong to the user with mode
        // 0700; replace sets exactly owner_all.
        fs::permissions(base / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        // The earlier value is kept so the destructor can put it back.
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
            saved_runtime = runtime;
        setenv("XDG_RUNTIME_DIR", (base / "runtime").c_str(), 1);
        // Both requests fall in May 2015, and one has status 200 and the other 404. The first test
        // relies on that date lying outside the previous month, and on there being two lines.
        log = base / "access.log";
        std::ofstream(log)
            << "10.0.0.1 - - [17/May/2015:10:05:03 +0000] \"GET /index.html HTTP/1.1\" 200 512 \"-\" \"Mozilla/5.0\"\n"
               "10.0.0.2 - - [17/May/2015:10:06:03 +0000] \"GET /missing HTTP/1.1\" 404 100 \"-\" \"curl/7.0\"\n";
    }
    // remove_all takes an error_code so a cleanup failure cannot throw out of the destructor. An
    // empty saved_runtime is taken to mean the variable was unset, so a variable that was set but
    // empty ends up unset.
    ~brimprofile_test() override
    {
        std::error_code error;
        fs::remove_all(base, error);
        if (saved_runtime.empty())
            unsetenv("XDG_RUNTIME_DIR");
        else
            setenv("XDG_RUNTIME_DIR", saved_runtime.c_str(), 1);
        CoUninitialize();
    }

    // Both helpers pass the same scratch folder to run_program.
    run_result brimprofile(std::vector<std::string> arguments)
    {
        return run_program(test_program_folder() / "brimprofile", std::move(arguments), scratch());
    }
    run_result quorvik(const fs::path& profile)
    {
        return run_program(test_program_folder() / "quorvik", { profile.string() }, scratch());
    }
    // create_directories is no error when the folder already exists, so scratch() can be called
    // before every run.
    fs::path scratch() const
    {
        fs::create_directories(base / "scratch");
        return base / "scratch";
    }

    // The first profile of a file, loaded through the component.
    com_ptr<IProfile> load(const fs::path& file)
    {
        // Every call reads the file anew, which lets a test see what brimprofile or quorvik
        // changed since the last load.
        com_ptr<IProfiles> profiles;
        check(CoCreateInstance(CLSID_Profiles, nullptr, CLSCTX_ALL, IProfiles::iid, profiles.put_void()));
        auto persist = profiles.query<IPersistFile>();
        check(persist->Load(to_utf16(file.string()).c_str(), STGM_READ));
        com_ptr<IProfile> profile;
        // The index is passed as a VARIANT holding LONG 0, so this returns the file's first
        // profile.
        check(profiles->item(variant_t(LONG { 0 }).get(), profile.put()));
        return profile;
    }

    // Takes a pointer to any BSTR getter of IProfile, so one helper reads every string property as
    // UTF-8.
    static std::string text(IProfile* profile, HRESULT (IProfile::*getter)(BSTR*))
    {
        bstr_t value;
        check((profile->*getter)(value.put()));
        return value.utf8();
    }

    // The import options' element as they save it.
    static std::string import_element(IProfile* profile)
    {
        com_ptr<IImportOptions> options;
        check(profile->get_import_options(options.put()));
        // A profile without import options gives an empty string rather than an element.
        if (!options)
            return "";
        xml::document_t document;
        auto element = document.create_element(u"ImportOptions");
        document.append_child(element);
        // The options save into a fresh element of a new document, so the string holds only their
        // own attributes and LogFile children, in the order they write them.
        check(options.query<IPersistXML>()->save(&element));
        return to_utf8(element.xml());
    }

    // Declared first, it is constructed before the other members and destroyed last, after the
    // destructor body has run.
    temp_registry registry { "libreportcfg.so", "liblogparser.so" };
    fs::path base;
    fs::path root;
    fs::path log;
    std::string saved_runtime;
};

} // namespace

TEST_F(brimprofile_test, a_new_profile_holds_what_the_command_line_says_and_runs_unattended)
{
    const fs::path file = base / "Weekly.quorvik";
    const fs::path report = base / "reports" / "weekly.xml";
    fs::create_directories(report.parent_path());
    // The period is given in the "--period=value" form and every other option as a separate token,
    // so both spellings are used.
    const auto made = brimprofile(
        { "new", file.string(), "--logs", log.string(), "--range", "last-month", "--format", "text", "--report",
            report.string(), "--sections", "StatusCodes,Summary", "--period=previous-month", "--top-count", "5" });
    ASSERT_EQ(made.exit_code, 0) << made.err;
    EXPECT_EQ(made.out, "");

    auto profile = load(file);
    // The name is the file name without its .quorvik extension, because no --name is given.
    EXPECT_EQ(text(profile.get(), &IProfile::get_name), "Weekly") << "the file's name without .quorvik";
    EXPECT_EQ(text(profile.get(), &IProfile::get_template_), (root / "templates").string());
    com_ptr<ITimeRange> range;
    check(profile->get_time_range(range.put()));
    ASSERT_TRUE(range);
    LONG kind = 0;
    check(range->get_id(&kind));
    EXPECT_EQ(kind, trLastMonth);
    // Format stays auto because --format chooses the report's format, not the log's. The log path
    // is already absolute, so it is stored unchanged.
    EXPECT_EQ(import_element(profile.get()),
        "<ImportOptions Format=\"auto\" TopCount=\"5\" Period=\"previous-month\"><LogFile Path=\"" + log.string()
            + "\"/></ImportOptions>");
    // The report type is the installed one with the chosen sections, in the order given.
    EXPECT_EQ(text(profile.get(), &IProfile::get_type),
        "<ReportType Name=\"Complete\" Title=\"Complete web log report\"><Section Id=\"StatusCodes\" Title=\"Status "
        "codes\"/><Section Id=\"Summary\" Title=\"Summary\"/></ReportType>");
    com_ptr<IExportOptions> export_options;
    check(profile->get_export_options(export_options.put()));
    com_ptr<IFormatOptions> format;
    check(export_options->get_format_options(format.put()));
    LONG format_kind = 0;
    check(format->get_format(&format_kind));
    EXPECT_EQ(format_kind, ffText);
    com_ptr<IProtectedURL> location;
    check(export_options->get_urllocation(location.put()));
    bstr_t url;
    check(location->get_url(url.put()));
    EXPECT_EQ(url.utf8(), report.string());

    // As a scheduler runs it: no display, nothing to ask. The previous month holds none of the
    // log's lines of 2015, so the report counts no request, and says so.
    const auto run = quorvik(file);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The report takes the extension of the text format in place of the .xml given.
    EXPECT_TRUE(fs::is_regular_file(base / "reports" / "weekly.txt")) << run.err;
    // The profile is loaded again because the run records the last report it wrote.
    EXPECT_EQ(text(load(file).get(), &IProfile::get_report), (base / "reports" / "weekly.txt").string());

    // Without the period, both lines count.
    const auto changed = brimprofile({ "set", file.string(), "--period", "" });
    ASSERT_EQ(changed.exit_code, 0) << changed.err;
    EXPECT_EQ(import_element(load(file).get()),
        "<ImportOptions Format=\"auto\" TopCount=\"5\"><LogFile Path=\"" + log.string() + "\"/></ImportOptions>");
    const auto second = quorvik(file);
    EXPECT_EQ(second.exit_code, 0) << second.err;
    // Any '2' in the text is taken as the count of both requests.
    EXPECT_NE(read_text(base / "reports" / "weekly.txt").find('2'), std::string::npos)
        << read_text(base / "reports" / "weekly.txt");
}

TEST_F(brimprofile_test, set_changes_only_what_it_is_given)
{
    const fs::path file = base / "Daily.quorvik";
    // --logs may be repeated, and the files keep the order in which they are given.
    ASSERT_EQ(brimprofile({ "new", file.string(), "--logs", "a.log", "--logs", "b.log", "--range", "last-week",
                              "--work-dir", base.string(), "--name", "Daily report" })
                  .exit_code,
        0);
    // Only the dates and the format are given. The show below checks that the name, work-dir,
    // range and logs stay as they were and that top-count keeps its default of 20.
    const auto changed = brimprofile({ "set", file.string(), "--from", "2024-06-01T00:00:00+02:00", "--to",
        "2024-06-30T23:59:59+02:00", "--format", "html" });
    ASSERT_EQ(changed.exit_code, 0) << changed.err;
    const auto shown = brimprofile({ "show", file.string() });
    ASSERT_EQ(shown.exit_code, 0) << shown.err;
    // With no --sections the profile holds every section of the installed report type, in the
    // file's order.
    EXPECT_EQ(shown.out,
        "name: Daily report\n"
        "description: \n"
        "template: "
            + (root / "templates").string() + "\nwork-dir: " + base.string()
            + "\n"
              "range: last-week\n"
              "period: \n"
              "from: 2024-06-01T00:00:00+02:00\n"
              "to: 2024-06-30T23:59:59+02:00\n"
              "history: \n"
              "log-format: auto\n"
              "top-count: 20\n"
              "logs: a.log\n"
              "logs: b.log\n"
              "format: html\n"
              "report: \n"
              "last report: \n"
              "sections: "
            + sections_of_complete() + "\n");

    // --logs replaces the list; relative files become absolute.
    const fs::path previous_folder = fs::current_path();
    // The child process inherits this working directory, so out/daily.xml resolves against base.
    // The old folder is restored before any ASSERT can end the test.
    fs::current_path(base);
    const auto relative = brimprofile({ "set", file.string(), "--logs", "c.log", "--report", "out/daily.xml" });
    fs::current_path(previous_folder);
    ASSERT_EQ(relative.exit_code, 0) << relative.err;
    const auto profile = load(file);
    EXPECT_NE(import_element(profile.get()).find("<LogFile Path=\"c.log\"/></ImportOptions>"), std::string::npos);
    // a.log is gone, so the list was replaced rather than extended.
    EXPECT_EQ(import_element(profile.get()).find("a.log"), std::string::npos);
    EXPECT_EQ(text(profile.get(), &IProfile::get_report), (base / "out" / "daily.xml").string());
}

TEST_F(brimprofile_test, the_installed_example_profile_loads_and_can_be_made_ones_own)
{
    const fs::path file = base / "Weekly.quorvik";
    fs::copy_file(source_path("root/examples/Weekly.quorvik"), file);
    const auto shown = brimprofile({ "show", file.string() });
    ASSERT_EQ(shown.exit_code, 0) << shown.err;
    EXPECT_NE(shown.out.find("\nperiod: previous-week\n"), std::string::npos) << shown.out;
    // The example's log pattern with its "*" is shown as stored.
    EXPECT_NE(shown.out.find("\nlogs: /var/log/nginx/access.log*\n"), std::string::npos) << shown.out;

    // A history name is kept, shown and removed again.
    ASSERT_EQ(brimprofile({ "set", file.string(), "--history", "www" }).exit_code, 0);
    EXPECT_NE(brimprofile({ "show", file.string() }).out.find("\nhistory: www\n"), std::string::npos);
    ASSERT_EQ(brimprofile({ "set", file.string(), "--history", "" }).exit_code, 0);
    EXPECT_NE(brimprofile({ "show", file.string() }).out.find("\nhistory: \n"), std::string::npos);

    const fs::path report = base / "weekly.xml";
    // Without the period both log lines count, and the log is the fixture's own, so the run does
    // not depend on the example's paths.
    ASSERT_EQ(brimprofile({ "set", file.string(), "--logs", log.string(), "--period", "", "--report", report.string() })
                  .exit_code,
        0);
    const auto run = quorvik(file);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    // The .html extension comes from the format stored in the example, since no --format is given.
    EXPECT_TRUE(fs::is_regular_file(base / "weekly.html")) << run.err;
}

TEST_F(brimprofile_test, refusals_say_why_and_leave_no_file)
{
    const fs::path existing = base / "Existing.quorvik";
    // Every case below must leave this file byte for byte as it was, and must not create the file
    // fresh.
    ASSERT_EQ(brimprofile({ "new", existing.string() }).exit_code, 0);
    const std::string before = read_text(existing);
    const fs::path fresh = base / "Fresh.quorvik";
    struct refusal {
        std::vector<std::string> arguments;
        int exit_code;
        std::string reason; // what standard error begins with
    };
    // Exit code 2 marks a wrong command line and 1 a value that is refused later. A top count of 0
    // fails as a number with code 2, while 10001 parses but is above the limit and gives code 1.
    const refusal cases[] = {
        { {}, 2, "brimprofile: no command given\nusage: brimprofile" },
        { { "make", fresh.string() }, 2, "brimprofile: unknown command 'make'\n" },
        { { "new" }, 2, "brimprofile: no profile file given\n" },
        { { "new", fresh.string(), "--range", "fortnight" }, 2, "brimprofile: unknown range 'fortnight' (all, " },
        { { "new", fresh.string(), "--format", "pdf" }, 2,
            "brimprofile: unknown format 'pdf' (tabbed, html or text)\n" },
        { { "new", fresh.string(), "--top-count", "0" }, 2, "brimprofile: not a valid top count '0'" },
        { { "new", fresh.string(), "--top-count", "10001" }, 1,
            "brimprofile: the top count 10001 is above the limit of 10000\n" },
        { { "new", fresh.string(), "--colour", "red" }, 2, "brimprofile: unknown option --colour\n" },
        { { "new", fresh.string(), "--name" }, 2, "brimprofile: option --name needs a value\n" },
        { { "new", fresh.string(), "--name", "a", "--name", "b" }, 2, "brimprofile: option --name given twice\n" },
        { { "show", existing.string(), "--name", "a" }, 2,
            "brimprofile: show takes no options, but was given --name\n" },
        { { "set", existing.string(), "--force" }, 2, "brimprofile: --force belongs to new\n" },
        { { "new", fresh.string(), "--period", "last-month" }, 1,
            "brimprofile: unknown period: last-month (yesterday, previous-week or previous-month)\n" },
        { { "new", fresh.string(), "--from", "2024-06-01" }, 1,
            "brimprofile: not a date-time with an offset (such as 2024-06-01T00:00:00+02:00): 2024-06-01\n" },
        { { "new", fresh.string(), "--sections", "Summary,Visits" }, 1,
            "brimprofile: unknown section 'Visits' (the report type knows: Summary, MonthlyHistory, " },
        { { "new", existing.string() }, 1,
            "brimprofile: " + existing.string() + " exists; brimprofile set changes it, --force replaces it\n" },
        { { "set", fresh.string(), "--range", "all" }, 1,
            "brimprofile: cannot open '" + fresh.string() + "': No such file or directory\n" },
        { { "set", existing.string(), "--from", "tomorrow" }, 1, "brimprofile: not a date-time with an offset" },
    };
    for (const auto& c : cases) {
        const auto result = brimprofile(c.arguments);
        std::string line;
        // The arguments are joined into one line so a failure message names its case.
        for (const auto& argument : c.arguments)
            line += " " + argument;
        EXPECT_EQ(result.exit_code, c.exit_code) << line << "\n" << result.err;
        // Only the beginning of standard error is compared. When the output is shorter than the
        // reason, substr returns all of it and the comparison fails.
        EXPECT_EQ(result.err.substr(0, c.reason.size()), c.reason) << line;
        EXPECT_FALSE(fs::exists(fresh)) << line;
        EXPECT_EQ(read_text(existing), before) << line;
    }
    // --force replaces the file that every case above had to leave alone.
    EXPECT_EQ(brimprofile({ "new", existing.string(), "--force", "--range", "all" }).exit_code, 0);
}
