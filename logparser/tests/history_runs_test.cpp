// History through the object runtime: profiles whose import options name a history, runs one
// after the other while the logs rotate, and what the user is told when the store cannot serve.
#include <sqlite3.h>
#include <zlib.h>

#include <fstream>

#include "platform/registry_key.h"
#include "reportcfg/ipersistxml.h"
#include "support/parser_fixture.h"

namespace fs = std::filesystem;

namespace {

using report_rows = std::map<std::string, std::vector<std::vector<std::string>>>;

class history_runs_test : public parser_test {
protected:
    history_runs_test()
    {
        if (const char* data = std::getenv("XDG_DATA_HOME"))
            previous_data_home = data;
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        fs::create_directories(folder / "logs");
    }
    ~history_runs_test() override
    {
        if (previous_data_home)
            setenv("XDG_DATA_HOME", previous_data_home->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }

    fs::path store() const { return folder / "data" / "brimvale" / "history" / "site.sqlite"; }

    // Import options reading the logs folder, with a history called "site".
    void use_history()
    {
        std::string pattern = (folder / "logs" / "access.log*").string();
        auto options = make_import_options(
            "<ImportOptions Format=\"auto\" History=\"site\"><LogFile Path=\"" + pattern + "\"/></ImportOptions>");
        EXPECT_EQ(profile->put_import_options(options.get()), S_OK);
    }

    // Every section's rows of the report data, by section id.
    report_rows all_rows()
    {
        auto data = load_data();
        report_rows found;
        for (auto const& section : data.get_elements_by_tag_name(u"Section")) {
            std::string id = to_utf8(section.get_attribute(u"Id").value_or(u""));
            found[id] = rows(data, id);
        }
        return found;
    }

    // The report of the whole sample log, read without history.
    report_rows whole_sample_report()
    {
        auto key = registry_key_t::create(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer\\Parser");
        key.write_dword("History", 0);
        set_import_options(profile.get(), { sample_log().string() });
        event_recorder recorder;
        EXPECT_EQ(parse(recorder), S_OK) << error_description();
        key.delete_value("History");
        return all_rows();
    }

    static fs::path sample_log() { return source_path("logparser/tests/data/apache_logs"); }

    static std::vector<std::string> sample_lines()
    {
        std::ifstream file(sample_log(), std::ios::binary);
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);)
            lines.push_back(line);
        return lines;
    }

    void write_piece(const fs::path& path, const std::vector<std::string>& lines, std::size_t from, std::size_t to)
    {
        std::ofstream file(path, std::ios::binary);
        for (std::size_t i = from; i < to; ++i)
            file << lines[i] << '\n';
    }

    std::optional<std::string> previous_data_home;
};

void gzip_file(const fs::path& from, const fs::path& to)
{
    std::ifstream in(from, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    gzFile out = gzopen(to.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    gzwrite(out, text.data(), static_cast<unsigned>(text.size()));
    gzclose(out);
    fs::remove(from);
}

// The Summary's LogFiles cell: a history counts the log files it read, the whole log is one.
constexpr std::size_t log_files_column = 10;

TEST_F(history_runs_test, the_sample_in_three_rotated_pieces_gives_the_whole_logs_report)
{
    report_rows whole = whole_sample_report();
    ASSERT_EQ(whole["Summary"].at(0).at(log_files_column), "1");
    auto lines = sample_lines();
    std::size_t third = lines.size() / 3;
    fs::path logs = folder / "logs";
    use_history();
    // The sample is years old: every request of it is kept here.
    registry_key_t::create(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer\\Parser").write_dword("HistoryDays", 0);

    // Day one: the log as it is written.
    write_piece(logs / "access.log", lines, 0, third);
    event_recorder first;
    ASSERT_EQ(parse(first), S_OK) << error_description();
    // Day two: rotated, a new log begun.
    fs::rename(logs / "access.log", logs / "access.log.1");
    write_piece(logs / "access.log", lines, third, 2 * third);
    event_recorder second;
    ASSERT_EQ(parse(second), S_OK) << error_description();
    // Day three: rotated again, the first piece compressed and then removed for good.
    gzip_file(logs / "access.log.1", logs / "access.log.2.gz");
    fs::rename(logs / "access.log", logs / "access.log.1");
    fs::remove(logs / "access.log.2.gz");
    write_piece(logs / "access.log", lines, 2 * third, lines.size());
    event_recorder third_run;
    ASSERT_EQ(parse(third_run), S_OK) << error_description();
    EXPECT_TRUE(third_run.texts(DISPID_on_warning).empty());

    report_rows pieced = all_rows();
    EXPECT_EQ(pieced["Summary"].at(0).at(log_files_column), "3");
    pieced["Summary"].at(0).at(log_files_column) = "1";
    EXPECT_EQ(pieced, whole);
    EXPECT_TRUE(fs::exists(store()));
}

// Months older than the days kept keep only their totals. The days are counted back from the
// latest request the store holds, so the sample (years old) is kept whole; a request more than
// 400 days after it leaves the sample's month only its totals: its Monthly history row is the
// whole log's, its requests count no more, and the run says why. A setting that is no number of
// days is refused and removes nothing.
TEST_F(history_runs_test, months_older_than_the_days_kept_keep_only_their_totals)
{
    report_rows whole = whole_sample_report();
    fs::copy_file(sample_log(), folder / "logs" / "access.log");
    use_history();
    auto key = registry_key_t::create(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer\\Parser");

    key.write_string("HistoryDays", "ten");
    event_recorder refused;
    ASSERT_EQ(parse(refused), S_OK) << error_description();
    EXPECT_EQ(refused.texts(DISPID_on_error),
        std::vector<std::string> { "The registry value \"HistoryDays\" is no REG_DWORD; it must be a number of days"
                                   " from 1 to 100000, or 0 to keep every request. Nothing is removed from the"
                                   " history store." });
    EXPECT_EQ(all_rows(), whole);

    key.delete_value("HistoryDays"); // 400 days
    event_recorder archive;
    ASSERT_EQ(parse(archive), S_OK) << error_description();
    EXPECT_TRUE(archive.texts(DISPID_on_warning).empty());
    EXPECT_EQ(all_rows(), whole);

    // 427 days after the sample's last: every month before June 2015 ended more than 400 days
    // before it.
    write_log("logs/access.log.late",
        { combined_line("10.0.0.1", "20/Jul/2016:10:05:03 +0000", "GET / HTTP/1.1", 200, "5") });
    event_recorder recorder;
    ASSERT_EQ(parse(recorder), S_OK) << error_description();
    EXPECT_EQ(recorder.texts(DISPID_on_warning),
        (std::vector<std::string> { "The history store " + store().string()
            + " keeps requests from 2015-06-01 on and only the totals of the months before; the report's range"
              " begins before, so its figures but the Monthly history count only the requests kept." }));
    std::vector<std::string> notes;
    for (auto const& note : load_data().get_elements_by_tag_name(u"Note"))
        notes.push_back(to_utf8(note.text()));
    EXPECT_EQ(notes, std::vector<std::string> { recorder.texts(DISPID_on_warning).at(0) });
    report_rows kept = all_rows();
    ASSERT_FALSE(kept["MonthlyHistory"].empty());
    EXPECT_EQ(kept["MonthlyHistory"].front(), whole["MonthlyHistory"].at(0));
    EXPECT_EQ(kept["MonthlyHistory"].back().at(0), "2016-07");
    EXPECT_EQ(kept["Summary"].at(0).at(0), "1");
    EXPECT_EQ(kept["DailyActivity"].size(), 1u);
}

// A store that is no database is named in a warning; the report is the logs' own.
TEST_F(history_runs_test, a_damaged_store_is_named_and_the_logs_are_read_in_full)
{
    report_rows whole = whole_sample_report();
    fs::copy_file(sample_log(), folder / "logs" / "access.log");
    use_history();
    fs::create_directories(store().parent_path());
    std::ofstream(store(), std::ios::binary) << std::string(4096, '#');

    event_recorder recorder;
    ASSERT_EQ(parse(recorder), S_OK) << error_description();
    EXPECT_EQ(recorder.texts(DISPID_on_warning),
        std::vector<std::string> { "the history store " + store().string()
            + " is damaged: file is not a database; the logs are read in full." });
    EXPECT_EQ(all_rows(), whole);
}

// Every run keeps history unless the registry's History value is 0: a profile that names no
// history has a store named after its log patterns, and 0 switches history off even for a
// profile that names one.
TEST_F(history_runs_test, history_is_on_unless_the_registry_switches_it_off)
{
    write_log(
        "logs/access.log", { combined_line("10.0.0.1", "17/May/2015:10:05:03 +0000", "GET / HTTP/1.1", 200, "5") });
    fs::path history = folder / "data" / "brimvale" / "history";
    auto stores = [&] {
        std::vector<std::string> names;
        if (fs::exists(history))
            for (auto const& entry : fs::directory_iterator(history))
                names.push_back(entry.path().filename().string());
        return names;
    };
    auto key = registry_key_t::create(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer\\Parser");

    key.write_dword("History", 0);
    use_history();
    event_recorder off;
    ASSERT_EQ(parse(off), S_OK) << error_description();
    EXPECT_EQ(stores(), std::vector<std::string> {});

    key.delete_value("History");
    set_import_options(profile.get(), { (folder / "logs" / "access.log*").string() });
    event_recorder unsaid;
    ASSERT_EQ(parse(unsaid), S_OK) << error_description();
    auto names = stores();
    ASSERT_EQ(names.size(), 1u);
    EXPECT_TRUE(names[0].starts_with("logs-") && names[0].ends_with(".sqlite")) << names[0];

    key.write_dword("History", 1);
    use_history();
    event_recorder on;
    ASSERT_EQ(parse(on), S_OK) << error_description();
    EXPECT_EQ(stores().size(), 2u);
    EXPECT_TRUE(fs::exists(store()));
}

// A compressed log cut short (its compressor still writing, or a damaged copy) counts its whole
// lines before the cut, as a full read does, with an error naming it; once the file is whole, the
// next run reads on from the cut and counts each line once.
TEST_F(history_runs_test, a_compressed_log_cut_short_is_read_on_once_it_is_whole)
{
    std::vector<std::string> lines;
    for (int i = 0; i < 12; ++i)
        lines.push_back(
            combined_line("10.0.0." + std::to_string(i), "17/May/2015:10:0" + std::to_string(i % 10) + ":00 +0000",
                "GET /page" + std::to_string(i) + " HTTP/1.1", 200, "5"));
    fs::path whole_file = folder / "whole.gz";
    z_off_t flushed = 0;
    {
        gzFile file = gzopen(whole_file.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            std::string line = lines[i] + "\n";
            gzwrite(file, line.data(), static_cast<unsigned>(line.size()));
            if (i == 6) {
                // What lies before it unpacks from a copy cut a little after it.
                gzflush(file, Z_SYNC_FLUSH);
                flushed = gzoffset(file);
            }
        }
        gzclose(file);
    }
    fs::path log = folder / "logs" / "access.log.1.gz";
    fs::copy_file(whole_file, log);
    ASSERT_GT(flushed, 0);
    fs::resize_file(log, static_cast<std::uintmax_t>(flushed) + 4);
    use_history();

    event_recorder cut;
    ASSERT_EQ(parse(cut), S_OK) << error_description();
    EXPECT_EQ(cut.texts(DISPID_on_error),
        std::vector<std::string> {
            "Cannot read " + log.string() + ": damaged compressed data (unexpected end of file)" });
    EXPECT_EQ(summary(load_data(), u"Requests"), "7");

    fs::copy_file(whole_file, log, fs::copy_options::overwrite_existing);
    for (int run = 0; run < 2; ++run) {
        event_recorder whole;
        ASSERT_EQ(parse(whole), S_OK) << error_description();
        EXPECT_EQ(whole.texts(DISPID_on_error), std::vector<std::string> {}) << run;
        EXPECT_EQ(summary(load_data(), u"Requests"), "12") << run;
    }
}

// The name becomes a file name in the history folder: one that would lead elsewhere is refused.
TEST_F(history_runs_test, a_history_name_that_is_no_file_name_is_refused)
{
    for (std::string name : { "..", "../elsewhere", "a/b" }) {
        auto options = create_instance<IImportOptions>(CLSID_ImportOptions);
        xml::document_t document;
        ASSERT_TRUE(document.load_xml("<ImportOptions History=\"" + name + "\"/>"));
        auto element = document.document_element();
        auto persist = options.query<IPersistXML>();
        EXPECT_EQ(persist->load(&*element), E_INVALIDARG) << name;
        EXPECT_EQ(error_description(), "not a valid history name: " + name);
    }
}

} // namespace
