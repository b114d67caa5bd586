// A product set up for a test: its own registry store with the configuration component, a root
// directory with the schema and a template folder holding the three preview pictures, a home
// folder with a documents folder, and the registry values "RootDirectory" and "Group".
#pragma once

#include <QColor>

#include <filesystem>
#include <string>

#include "platform/com_ptr.h"
#include "reportcfg/iprofiles.h"
#include "testing/temp_registry.h"

class product_setup {
public:
    product_setup();
    ~product_setup();
    product_setup(const product_setup&) = delete;
    product_setup& operator=(const product_setup&) = delete;

    // The colour of each preview picture of the template folder "templates".
    static constexpr QRgb text_preview = 0xff2060c0;
    static constexpr QRgb html_preview = 0xff20a040;
    static constexpr QRgb tabbed_preview = 0xffc04020;

    // A profile added to `profiles`: an HTML template (no export options, as the catalogue's
    // default) or a text template (export options holding format options of format 1).
    enum class template_kind { html, text };
    static com_ptr<IProfile> add_template(IProfiles* profiles, const std::string& name, template_kind kind,
        const std::string& description = "", const std::string& folder = "");

    // The profiles stored in a profiles file, loaded through a new collection.
    static com_ptr<IProfiles> load_profiles(const std::filesystem::path& file);

    temp_registry registry { "libreportcfg.so" };
    std::filesystem::path base; // everything the test writes lies below
    std::filesystem::path root;
    std::filesystem::path home;
    std::filesystem::path group;

private:
    std::string saved_home;
    std::string saved_config;
    std::string saved_data;
};

std::string read_text_file(const std::filesystem::path& path);
