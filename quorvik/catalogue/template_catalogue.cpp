#include "catalogue/template_catalogue.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include "common/utf.h"
#include "common/win32_error.h"
#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/registry_key.h"
#include "reportcfg/classes.h"
#include "support/debug_log.h"

namespace {

// The lines of a text file joined with nothing between them. Both line ends, CR LF and LF,
// are dropped, so a file written on either system gives the same text.
std::string read_joined_lines(std::ifstream& file)
{
    std::string joined;
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        joined += line;
    }
    return joined;
}

} // namespace

template_catalogue_t::template_catalogue_t()
{
    root_directory = std::filesystem::path(
        registry_key_t::open(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer", KEY_ALL_ACCESS).read_string("RootDirectory"));

    check(CoCreateInstance(CLSID_Profiles, nullptr, CLSCTX_ALL, IProfiles::iid, profiles.put_void()));

    const std::filesystem::path catalogue = root_directory / "report_templates.xml";
    std::error_code unreadable;
    if (!std::filesystem::exists(catalogue, unreadable)) {
        debug_log() << "report_templates.xml file missing or corrupted." << std::endl;
        debug_log() << "creating a new template..." << std::endl;
        // Whether the write worked shows when the file is loaded next.
        std::ofstream(catalogue, std::ios::binary) << "<Profiles/>";
    }

    auto file = profiles.query<IPersistFile>();
    if (!file)
        throw com_error(E_NOINTERFACE);
    const std::u16string catalogue_name = to_utf16(catalogue.string());
    check(file->Load(catalogue_name.c_str(), STGM_READ));

    LONG count = 0;
    check(profiles->get_count(&count));
    if (count != 0)
        return;

    com_ptr<IProfile> complete;
    check(profiles->add(make_bstr(u"Complete").get(), complete.put()));
    std::ifstream type_file(root_directory / "complete.xml");
    if (!type_file)
        throw std::runtime_error("complete.xml not present.");
    check(complete->put_type(make_bstr(read_joined_lines(type_file)).get()));
    check(file->Save(catalogue_name.c_str(), FALSE));
}
