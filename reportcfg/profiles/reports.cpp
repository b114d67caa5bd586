/*
 * Holds a profile's reports in a vector that is filled once from the subdirectories of its report
 * folder and afterwards only appended to. Each entry point first checks its out pointer, then runs
 * its body through guarded with the method name and the IReports id. add joins a relative name to
 * the folder and requires an existing directory there. remove requires a name strictly inside the
 * folder and a report with that exact label, then passes the joined path to shell_delete. Lookup
 * by label is a linear, exact comparison.
 */
#include "profiles/reports.h"

#include <iostream>
#include <system_error>

#include "common/utf.h"
#include "platform/bstr.h"
#include "profiles/collection_index.h"
#include "profiles/profile.h"
#include "profiles/shell_delete.h"
#include "profiles/stl_enumeration.h"

namespace reportcfg {

namespace {

namespace fs = std::filesystem;

// Text from an interface as a native path. A name holding NUL is no valid name here.
fs::path native_path(std::u16string_view text)
{
    auto narrow = to_utf8(text);
    // A BSTR carries its own length, so it can hold NUL characters; such text is refused with
    // invalid_argument instead of being turned into a path.
    if (narrow.find('\0') != std::string::npos)
        throw fs::filesystem_error("path", fs::path(), std::make_error_code(std::errc::invalid_argument));
    return fs::path(narrow);
}

// A path taken as it is, without looking at the disk.
bool is_complete(const fs::path& path)
{
    // Only the form of the path is checked, so "weekly" counts as relative and is joined to the
    // folder in add.
    return path.is_absolute();
}

// remove deletes what it is given, so the name must name something strictly inside the folder:
// not empty, not the folder itself, not absolute and without "..".
void require_inside_folder(std::u16string_view name, const fs::path& relative)
{
    // Joining an absolute path with operator/ would replace the folder entirely, so such a name is
    // refused before anything else.
    if (relative.is_absolute())
        throw com_error(E_INVALIDARG, "report name must lie inside the reports folder: " + to_utf8(name));
    bool names_something = false;
    for (auto const& part : relative) {
        // Any ".." component is refused, even one that would end up back inside, as in "a/../b";
        // the check is made per component, not on a normalized path.
        if (part == "..")
            throw com_error(E_INVALIDARG, "report name must lie inside the reports folder: " + to_utf8(name));
        // Empty parts, from a trailing separator, and "." parts name nothing, so "." or "./" alone
        // is refused as the folder itself, while "./x" passes because of "x".
        if (!part.empty() && part != ".")
            names_something = true;
    }
    if (!names_something)
        throw com_error(E_INVALIDARG, "report name must name a folder inside the reports folder");
}

} // namespace

std::unique_ptr<reports_t> reports_t::create(profile_t& profile, std::u16string_view report_path)
{
    // The constructor is private, hence the plain new. scan runs only here, so the list reflects
    // the disk as it was at creation.
    std::unique_ptr<reports_t> reports(new reports_t(profile, native_path(report_path)));
    reports->scan();
    return reports;
}

reports_t::reports_t(profile_t& profile, fs::path folder)
    : profile(&profile)
    , folder(std::move(folder))
{
}

reports_t::~reports_t() = default;

void reports_t::scan()
{
    std::error_code error;
    // An empty report path, or a folder that is missing or cannot be queried, gives an empty list
    // rather than an error; the error_code overload keeps is_directory from throwing.
    if (folder.empty() || !fs::is_directory(folder, error))
        return;
    std::cout << "scanning path " << folder.generic_string() << std::endl;
    // The order is the directory's own; the list is not sorted.
    for (auto const& entry : fs::directory_iterator(folder))
        if (entry.is_directory(error))
            list.push_back(std::make_unique<report_t>(*this, folder / entry.path().filename()));
}

report_t* reports_t::find(std::u16string_view label) const noexcept
{
    // Returns the first match. Scanned and added reports have no label until put_name sets one.
    for (auto const& report : list)
        if (same_name_exactly(report->label(), label))
            return report.get();
    return nullptr;
}

ULONG reports_t::add_ref_impl() noexcept
{
    return static_cast<IProfile*>(profile)->AddRef();
}

ULONG reports_t::release_impl() noexcept
{
    return static_cast<IProfile*>(profile)->Release();
}

HRESULT reports_t::get_profile(IProfile** result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = com_ptr<IProfile>(profile).detach();
    return S_OK;
}

HRESULT reports_t::item(VARIANT index, IReport** result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    return guarded("item", IReports::iid, [&] {
        report_t* found = nullptr;
        // When index_name yields text, the index is a label; otherwise it is taken as a position.
        if (auto label = index_name(index)) {
            found = find(*label);
            if (!found)
                throw com_error(E_FAIL, "not found");
        } else {
            found = list[index_position(index, list.size())].get();
        }
        *result = com_ptr<IReport>(found).detach();
    });
}

HRESULT reports_t::get_count(LONG* result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = static_cast<LONG>(list.size());
    return S_OK;
}

HRESULT reports_t::add(BSTR name, IReport** result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    return guarded("add", IReports::iid, [&] {
        auto label = bstr_t::view_of(name);
        // The label conflict is checked before the disk, so it is reported even when the folder
        // would not exist.
        if (find(label))
            throw com_error(E_FAIL, "name conflict");
        auto path = native_path(label);
        // An absolute path is taken as given, with no look at the disk. A relative one is joined
        // to the folder, so /srv/reports with "weekly" gives /srv/reports/weekly, which must be an
        // existing directory.
        if (!is_complete(path)) {
            auto joined = folder / path;
            std::error_code error;
            // The error_code overload does not throw. A failed query yields a status that exists
            // reads as false, and its code is passed on when set, otherwise
            // no_such_file_or_directory.
            auto status = fs::status(joined, error);
            if (!fs::exists(status))
                throw fs::filesystem_error(
                    "is_directory", joined, error ? error : std::make_error_code(std::errc::no_such_file_or_directory));
            // Something of that name exists but is not a directory, so it cannot be a report.
            if (!fs::is_directory(status))
                throw com_error(E_FAIL, "Report does not exit under " + joined.generic_string());
            path = std::move(joined);
        }
        // Nothing is created on disk, and the new report's label stays empty.
        list.push_back(std::make_unique<report_t>(*this, std::move(path)));
        *result = com_ptr<IReport>(list.back().get()).detach();
    });
}

HRESULT reports_t::remove(BSTR name) noexcept
{
    return guarded("remove", IReports::iid, [&] {
        auto label = bstr_t::view_of(name);
        auto relative = native_path(label);
        // The name is converted and checked before the lookup, so a name that escapes the folder
        // is refused even when some report carries that label.
        require_inside_folder(label, relative);
        if (!find(label))
            throw com_error(E_FAIL, "folder not present");
        // The folder joined with the name given, not the found report's own folder.
        shell_delete(folder / relative);
    });
}

HRESULT reports_t::get_new_enum(IEnumVARIANT** result) noexcept
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    return guarded("get_new_enum", IReports::iid, [&] {
        // The enumerator keeps a reference on this collection through its IReports base and reads
        // this same vector, so appends made later are seen by it.
        com_ptr<IEnumVARIANT> enumerator(stl_enumeration_t<report_t>::create(static_cast<IReports*>(this), list));
        *result = enumerator.detach();
    });
}

} // namespace reportcfg
