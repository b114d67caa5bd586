// The reports of a profile: the scan of its report folder, lookups, add, and remove with the
// user's confirmation.
#include <algorithm>
#include <set>

#include "support/profiles_fixture.h"

namespace {

namespace fs = std::filesystem;

// Each test starts with a reports folder holding the subfolders monday and tuesday and one plain
// file, summary.html, so scans, adds and removes can be tried on folders, on a file and on absent
// names.
class reports_test : public profiles_test_base {
protected:
    reports_test()
    {
        fs::create_directories(folder / "reports" / "monday");
        fs::create_directories(folder / "reports" / "tuesday");
        // The file is there so the scan is seen to skip it and so add can be tried on a name that
        // exists but is no folder.
        write_file((folder / "reports" / "summary.html").string(), "<html/>");
    }

    // The reports object of a new profile whose report path is `path`, with what the scan wrote.
    com_ptr<IReports> reports_of(const std::string& path, std::string* output = nullptr)
    {
        auto profile = add(profiles.get(), u"p");
        profile->put_report(bstr_t(to_utf16(path)).get());
        com_ptr<IReports> reports;
        // The scan prints its path on stdout while get_reports runs, so the output is captured
        // around that call only and handed back for the tests to compare.
        testing::internal::CaptureStdout();
        EXPECT_EQ(profile->get_reports(reports.put()), S_OK);
        auto written = testing::internal::GetCapturedStdout();
        if (output)
            *output = written;
        return reports;
    }
    static LONG count_of(IReports* reports)
    {
        // Starting at -1 lets a get_count that writes nothing show up as a wrong count instead of
        // matching an expected 0.
        LONG count = -1;
        EXPECT_EQ(reports->get_count(&count), S_OK);
        return count;
    }
    static com_ptr<IReport> item(IReports* reports, const variant_t& index)
    {
        com_ptr<IReport> report;
        EXPECT_EQ(reports->item(index.get(), report.put()), S_OK);
        return report;
    }
    static std::string folder_of(IReport* report)
    {
        bstr_t text;
        EXPECT_EQ(report->get_folder(text.put()), S_OK);
        return text.utf8();
    }
    static HRESULT add_report(IReports* reports, std::u16string_view name, com_ptr<IReport>* added = nullptr)
    {
        com_ptr<IReport> report;
        HRESULT hr = reports->add(bstr_t(name).get(), report.put());
        if (added)
            *added = report;
        return hr;
    }

    std::string reports_folder() const { return (folder / "reports").string(); }

    // One collection per test; the enumerator test resets it so the library's unload answer
    // depends only on the objects it still holds.
    com_ptr<IProfiles> profiles = create_instance<IProfiles>(CLSID_Profiles);
};

TEST_F(reports_test, the_scan_lists_each_subfolder_once_and_skips_files)
{
    std::string output;
    auto reports = reports_of(reports_folder(), &output);
    EXPECT_EQ(output, "scanning path " + reports_folder() + "\n");
    // ASSERT rather than EXPECT because the loop below reads items 0 and 1.
    ASSERT_EQ(count_of(reports.get()), 2);

    // A set, because the order in which the scan lists the subfolders is not checked.
    std::set<std::string> folders;
    for (LONG i = 0; i < 2; ++i) {
        auto report = item(reports.get(), variant_t(i));
        folders.insert(folder_of(report.get()));
        bstr_t label;
        ASSERT_EQ(report->get_name(label.put()), S_OK);
        // Scanned reports carry an empty label and a date of 0.
        EXPECT_EQ(label.view(), u"");
        DATE date = -1;
        ASSERT_EQ(report->get_date(&date), S_OK);
        EXPECT_EQ(date, 0.0);
    }
    EXPECT_EQ(folders, (std::set<std::string> { reports_folder() + "/monday", reports_folder() + "/tuesday" }));

    // Every label is empty: empty text finds the first report, any other text none.
    EXPECT_EQ(item(reports.get(), variant_t(u"")).get(), item(reports.get(), variant_t(LONG(0))).get());
    struct failing_case {
        variant_t index;
        const char16_t* description;
    };
    // "monday" is a folder name but no report's label, so it is not found; 2 is one past the last
    // index and -1 is below the first, and both give the same "vector" description.
    const failing_case failing[] = { { variant_t(u"monday"), u"not found" }, { variant_t(LONG(2)), u"vector" },
        { variant_t(LONG(-1)), u"vector" } };
    for (auto const& c : failing) {
        com_ptr<IReport> report;
        // Each failing lookup leaves error information naming "item" as its source and the
        // IReports interface.
        EXPECT_EQ(reports->item(c.index.get(), report.put()), E_FAIL);
        auto error = last_error();
        EXPECT_EQ(error.description, c.description);
        EXPECT_EQ(error.source, u"item");
        EXPECT_EQ(error.iid, IReports::iid);
    }
}

TEST_F(reports_test, a_report_path_that_names_no_folder_gives_no_reports)
{
    // An empty path, a path to a file and a path that does not exist all give an empty list and
    // print nothing, so the "scanning path" line appears only when the path is a folder.
    for (auto const& path : { std::string(), reports_folder() + "/summary.html", reports_folder() + "/absent" }) {
        std::string output;
        auto reports = reports_of(path, &output);
        EXPECT_EQ(count_of(reports.get()), 0) << path;
        EXPECT_EQ(output, "") << path;
    }
}

TEST_F(reports_test, add_appends_a_report_for_a_folder_without_touching_the_disk)
{
    auto reports = reports_of(reports_folder());

    // The name conflict is checked against labels, so an empty name clashes with the two scanned
    // reports.
    EXPECT_EQ(add_report(reports.get(), u""), E_FAIL) << "the scanned reports all have an empty label";
    EXPECT_EQ(last_error().description, u"name conflict");

    com_ptr<IReport> added;
    // A relative name is joined to the report path to give the folder.
    ASSERT_EQ(add_report(reports.get(), u"monday", &added), S_OK);
    EXPECT_EQ(folder_of(added.get()), reports_folder() + "/monday");
    bstr_t label;
    added->get_name(label.put());
    EXPECT_EQ(label.view(), u"") << "the name given is not the label";
    // The new report's label is empty, not "monday", so a second add of the same name finds no
    // clash; the count is then 2 scanned plus 2 added, 4.
    ASSERT_EQ(add_report(reports.get(), u"monday"), S_OK) << "the same folder may be added twice";
    EXPECT_EQ(count_of(reports.get()), 4);

    EXPECT_EQ(add_report(reports.get(), u"summary.html"), E_FAIL);
    // A name that resolves to a file fails with a description that ends in the full resolved path.
    EXPECT_EQ(to_utf8(last_error().description), "Report does not exit under " + reports_folder() + "/summary.html");
    EXPECT_EQ(add_report(reports.get(), u"absent"), E_FAIL);
    auto missing = to_utf8(last_error().description);
    EXPECT_NE(missing.find("absent"), std::string::npos) << missing;
    // Neither failing add changed the list, which still holds 4.
    EXPECT_EQ(count_of(reports.get()), 4);

    // A complete path is taken as it is, and nothing is created for it.
    auto elsewhere = (folder / "elsewhere" / "new").string();
    ASSERT_EQ(add_report(reports.get(), to_utf16(elsewhere), &added), S_OK);
    EXPECT_EQ(folder_of(added.get()), elsewhere);
    // The added report only records the path; the folder is not created.
    EXPECT_FALSE(fs::exists(elsewhere));
}

TEST_F(reports_test, remove_deletes_the_named_folder_inside_the_folder_after_confirmation)
{
    auto reports = reports_of(reports_folder());
    // The label decides which report is meant, the name which folder goes.
    com_ptr<IReport> labelled;
    // This report points elsewhere but is labelled "monday", so remove("monday") picks it by label
    // while the folder deleted is monday under the report path.
    ASSERT_EQ(add_report(reports.get(), to_utf16((folder / "elsewhere").string()), &labelled), S_OK);
    ASSERT_EQ(labelled->put_name(bstr_t(u"monday").get()), S_OK);
    message_box_recorder boxes;

    boxes.answer = IDNO;
    ASSERT_EQ(reports->remove(bstr_t(u"monday").get()), S_OK) << "a refused confirmation is no failure";
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // The low four bits of the box type hold the button set, which must be Yes and No.
    EXPECT_EQ(boxes.boxes[0].type & 0xF, MB_YESNO);
    // The question names the full path of the folder about to be deleted.
    EXPECT_NE(boxes.boxes[0].text.find(reports_folder() + "/monday"), std::string::npos) << boxes.boxes[0].text;
    EXPECT_TRUE(fs::exists(folder / "reports" / "monday"));

    boxes.answer = IDYES;
    ASSERT_EQ(reports->remove(bstr_t(u"monday").get()), S_OK);
    EXPECT_FALSE(fs::exists(folder / "reports" / "monday"));
    EXPECT_TRUE(fs::exists(folder / "reports" / "tuesday"));
    // 2 scanned reports plus 1 added remain listed after the folder is gone.
    EXPECT_EQ(count_of(reports.get()), 3) << "remove changes the disk, not the list";

    // The label is still there, the folder is not: the deletion fails.
    EXPECT_EQ(reports->remove(bstr_t(u"monday").get()), E_FAIL);
    auto error = last_error();
    // With the label still present, the call reaches the deletion, and that step's failure is
    // reported with this description and source "remove".
    EXPECT_EQ(error.description, u"SHFileOperation failed");
    EXPECT_EQ(error.source, u"remove");
    EXPECT_EQ(reports->remove(bstr_t(u"friday").get()), E_FAIL);
    // A name that no report carries as its label is refused before any deletion with "folder not
    // present".
    EXPECT_EQ(last_error().description, u"folder not present");
}

TEST_F(reports_test, remove_refuses_names_that_leave_the_folder)
{
    auto reports = reports_of(reports_folder());
    auto report = item(reports.get(), variant_t(LONG(0)));
    message_box_recorder boxes;
    // Each name is given to a report as its label first, so only the refusal stands between
    // the call and a deletion outside the folder or of the folder itself.
    const std::u16string names[]
        = { u"..", u"../reports", u"monday/../..", u"", u".", u"./", to_utf16(folder.string()) };
    for (auto const& name : names) {
        ASSERT_EQ(report->put_name(bstr_t(name).get()), S_OK);
        // Every such name gives E_INVALIDARG with source "remove".
        EXPECT_EQ(reports->remove(bstr_t(name).get()), E_INVALIDARG) << to_utf8(name);
        EXPECT_EQ(last_error().source, u"remove");
    }
    // No box is shown at all, so the refusal comes before the confirmation.
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_TRUE(fs::exists(folder / "reports" / "monday"));
    EXPECT_TRUE(fs::exists(folder / "reports" / "tuesday"));
}

TEST_F(reports_test, the_enumerator_and_every_report_keep_the_collection_alive)
{
    auto reports = reports_of(reports_folder());
    com_ptr<IEnumVARIANT> walk;
    ASSERT_EQ(reports->get_new_enum(walk.put()), S_OK);
    // The report added after the enumerator was made is still reached, so the enumerator walks the
    // collection as it is when Next runs.
    ASSERT_EQ(add_report(reports.get(), to_utf16((folder / "added").string())), S_OK);

    VARIANT items[4];
    ULONG fetched = 0;
    // Asking for 4 items when 3 are left gives S_FALSE with fetched set to 3.
    ASSERT_EQ(walk->Next(4, items, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u) << "the added report is reached";
    ASSERT_EQ(items[2].vt, VT_DISPATCH);
    com_ptr<IReport> last = com_ptr<IDispatch>(items[2].pdispVal).query<IReport>();
    ASSERT_TRUE(last);
    EXPECT_EQ(folder_of(last.get()), (folder / "added").string());
    // Each fetched VARIANT holds a reference, which VariantClear releases.
    for (ULONG i = 0; i < fetched; ++i)
        VariantClear(&items[i]);

    walk.reset();
    reports.reset();
    profiles.reset();
    // With the enumerator, the collection and the profiles gone, the report alone still keeps the
    // library in use.
    EXPECT_EQ(can_unload_now(), S_FALSE);
    com_ptr<IProfile> profile;
    // The report can still reach its profile, whose name is the "p" given by reports_of.
    ASSERT_EQ(last->get_profile(profile.put()), S_OK);
    EXPECT_EQ(text_of(profile.get(), &IProfile::get_name), u"p");
    profile.reset();
    last.reset();
    // Only once the last reference is released may the library be unloaded.
    EXPECT_EQ(can_unload_now(), S_OK);
}

} // namespace
