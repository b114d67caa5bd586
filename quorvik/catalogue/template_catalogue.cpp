#include "catalogue/template_catalogue.h"

#include <fstream>
#include <stdexcept>
#include <string>

#include "common/utf.h"
#include "common/win32_error.h"
#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/registry.h"
#include "reportcfg/classes.h"
#include "support/debug_log.h"

namespace {

class registry_key {
public:
    registry_key(HKEY parent, const char* sub_key, REGSAM access)
    {
        check_win32(RegOpenKeyExA(parent, sub_key, 0, access, &key));
    }
    ~registry_key() { RegCloseKey(key); }
    registry_key(const registry_key&) = delete;
    registry_key& operator=(const registry_key&) = delete;

    // A REG_SZ or REG_EXPAND_SZ value as stored (references are not expanded), up to its NUL.
    std::string string_value(const char* name) const
    {
        DWORD type = REG_NONE;
        DWORD size = 0;
        check_win32(RegQueryValueExA(key, name, nullptr, &type, nullptr, &size));
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            throw win32_error(ERROR_INVALID_DATATYPE);
        std::string data(size, '\0');
        check_win32(RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size));
        data.resize(size);
        if (auto end = data.find('\0'); end != std::string::npos)
            data.resize(end);
        return data;
    }

private:
    HKEY key { nullptr };
};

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
    {
        registry_key product(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer", KEY_ALL_ACCESS);
        root_directory = std::filesystem::path(product.string_value("RootDirectory"));
    }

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
