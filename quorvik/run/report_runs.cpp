#include "run/report_runs.h"

#include <fstream>
#include <string_view>

#include "common/utf.h"
#include "platform/com_error.h"
#include "platform/variant.h"
#include "run/profile_lock.h"

namespace {

// Whether a file may hold XML at all: what does not begin with "<" (after a byte order mark and
// blanks) is no profile file, whatever the XML parser would say about it. A file that cannot
// be read is left to the load to explain.
bool may_hold_xml(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return true;
    char buffer[256];
    in.read(buffer, sizeof buffer);
    std::string_view head(buffer, static_cast<std::size_t>(in.gcount()));
    if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF"))
        return true; // UTF-16 text, which the parser reads by its mark
    if (head.starts_with("\xEF\xBB\xBF"))
        head.remove_prefix(3);
    const auto first = head.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && head[first] == '<';
}

} // namespace

void run_profile_file(template_catalogue_t& catalogue, const std::filesystem::path& path)
{
    // Held until the file is written back.
    profile_lock_t lock(path);
    auto file = catalogue.profiles.query<IPersistFile>();
    if (!file)
        throw com_error(E_NOINTERFACE);
    // The name's own bytes travel through the wide interface unchanged, valid UTF-8 or not.
    const std::u16string name = file_name_to_utf16(path.native());
    if (const HRESULT hr = file->Load(name.c_str(), STGM_READ); FAILED(hr)) {
        if (!may_hold_xml(path)) {
            take_error_info();
            throw com_error(hr, "not a report profile file: " + path.native());
        }
        throw_com_error(hr);
    }

    LONG count = 0;
    check(catalogue.profiles->get_count(&count));
    if (count == 0)
        throw com_error(E_FAIL, "not a valid Brimvale Analyzer profile file");
    com_ptr<IProfile> profile;
    check(catalogue.profiles->item(variant_t(LONG { 0 }).get(), profile.put()));

    run_report(profile.get());
    check(file->Save(name.c_str(), FALSE));
}
