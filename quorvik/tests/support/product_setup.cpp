/*
 * Sets up the files, folders, environment and registry values a product test needs, and undoes the
 * environment and COM afterwards. The constructor starts COM, lays out root, home and menu folders
 * under the temporary registry's directory, redirects the per-user variables to the test home and
 * records the root and group in the product's key. The static helpers add or load templates
 * through the configuration component once COM runs.
 */
#include "support/product_setup.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "common/utf.h"
#include "platform/bstr.h"
#include "platform/com_error.h"
#include "reportcfg/classes.h"
#include "support/product_settings.h"

namespace fs = std::filesystem;

namespace {

std::string replace_environment(const char* name, const fs::path& value)
{
    const char* old = std::getenv(name);
    // An unset variable is saved as the one-byte marker, so restore_environment unsets it again
    // instead of setting a value.
    std::string saved = old ? old : std::string("\x01");
    setenv(name, value.c_str(), 1);
    return saved;
}

void restore_environment(const char* name, const std::string& saved)
{
    if (saved == "\x01")
        unsetenv(name);
    else
        setenv(name, saved.c_str(), 1);
}

// A 40 by 30 picture of a single colour, so a test can tell the three previews apart by any pixel.
void write_picture(const fs::path& file, QRgb colour)
{
    QImage picture(40, 30, QImage::Format_ARGB32);
    picture.fill(colour);
    ASSERT_TRUE(picture.save(QString::fromStdString(file.string())));
}

} // namespace

std::string read_text_file(const fs::path& path)
{
    // Binary mode keeps line ends as stored; a missing file gives an empty string.
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

product_setup::product_setup()
{
    CoInitialize(nullptr);
    // The registry member is built before this body runs, so its path already exists and
    // everything else goes into its parent directory.
    base = registry.path().parent_path();
    root = base / "root";
    home = base / "home";
    group = base / "menu";
    fs::create_directories(root / "templates");
    fs::create_directories(home / "Documents");
    fs::copy_file(source_path("root/Profiles.xsd"), root / "Profiles.xsd");
    write_picture(root / "templates" / "report_text.png", text_preview);
    write_picture(root / "templates" / "report_html.png", html_preview);
    write_picture(root / "templates" / "report_html_tabbed.png", tabbed_preview);
    // Redirects HOME and the XDG config and data folders so nothing the program writes per user
    // lands outside base.
    saved_home = replace_environment("HOME", home);
    saved_config = replace_environment("XDG_CONFIG_HOME", home / ".config");
    saved_data = replace_environment("XDG_DATA_HOME", home / ".local/share");

    registry_key_t product = registry_key_t::create(HKEY_LOCAL_MACHINE, product_key_path);
    product.write_string("RootDirectory", root.string());
    product.write_string("Group", group.string());
}

product_setup::~product_setup()
{
    restore_environment("HOME", saved_home);
    restore_environment("XDG_CONFIG_HOME", saved_config);
    restore_environment("XDG_DATA_HOME", saved_data);
    CoUninitialize();
}

com_ptr<IProfile> product_setup::add_template(
    IProfiles* profiles, const std::string& name, template_kind kind, const std::string& description, const std::string& folder)
{
    com_ptr<IProfile> profile;
    check(profiles->add(make_bstr(name).get(), profile.put()));
    // The type is always the Complete report type, whatever name or kind is given.
    check(profile->put_type(make_bstr(u"<ReportType Name=\"Complete\"/>").get()));
    check(profile->put_description(make_bstr(description).get()));
    check(profile->put_template_(make_bstr(folder).get()));
    if (kind == template_kind::text) {
        com_ptr<IFormatOptions> format;
        check(CoCreateInstance(CLSID_FormatOptions, nullptr, CLSCTX_ALL, IFormatOptions::iid, format.put_void()));
        check(format->put_format(ffText));
        com_ptr<IExportOptions> options;
        check(CoCreateInstance(CLSID_ExportOptions, nullptr, CLSCTX_ALL, IExportOptions::iid, options.put_void()));
        check(options->put_format_options(format.get()));
        check(profile->put_export_options(options.get()));
    }
    return profile;
}

com_ptr<IProfiles> product_setup::load_profiles(const fs::path& file)
{
    com_ptr<IProfiles> profiles;
    check(CoCreateInstance(CLSID_Profiles, nullptr, CLSCTX_ALL, IProfiles::iid, profiles.put_void()));
    check(profiles.query<IPersistFile>()->Load(to_utf16(file.string()).c_str(), STGM_READ));
    return profiles;
}
