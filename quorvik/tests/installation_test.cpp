// An installed program registers itself into a user's store: on a clean store it writes the
// classes, the type library, "RootDirectory" and "Group", and the shipped catalogue then loads
// without being written; values already in the store are kept.
#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>

#include "catalogue/template_catalogue.h"
#include "dialogs/new_report_dlg.h"
#include "entry/installation.h"
#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/guid.h"
#include "platform/variant.h"
#include "reportcfg/classes.h"
#include "support/product_settings.h"
#include "support/product_setup.h"
#include "testing/temp_registry.h"

namespace fs = std::filesystem;

namespace {

// Lays out an installed tree beside the temporary registry: prefix/bin for the program, the
// component folder with the built library, and the root folder with the schema, complete.xml, the
// type library text and the catalogue the build writes.
class installation_test : public ::testing::Test {
protected:
    installation_test()
    {
        // Paired with CoUninitialize in the destructor, so the CoCreateInstance calls in these
        // tests run inside an initialised apartment.
        CoInitialize(nullptr);
        // Every path is derived from the folder that holds the temporary registry, so the tree
        // sits beside that store.
        prefix = registry.path().parent_path() / "prefix";
        root = prefix / "share" / "brimvale";
        components = prefix / QUORVIK_INSTALL_COMPONENTDIR;
        fs::create_directories(prefix / "bin");
        fs::create_directories(components);
        fs::create_directories(root);
        // A link, not a copy, so the component the installation registers is the library just
        // built.
        fs::create_symlink(build_library("libreportcfg.so"), components / "libreportcfg.so");
        // Files are copied from the source tree's root folder under the same names, as an install
        // step would place them.
        for (const char* file : { "Profiles.xsd", "complete.xml", "QuorvikLib.tlb.txt" })
            fs::copy_file(source_path(std::string("root/") + file), root / file);
        // The catalogue the build writes for installation.
        fs::copy_file(build_library("libreportcfg.so").parent_path().parent_path() / "root" / "report_templates.xml",
            root / "report_templates.xml");
        // XDG_DATA_HOME is redirected into the test tree, so the "Group" value that registration
        // derives from it is predictable (data_home/applications/brimvale).
        data_home = registry.path().parent_path() / "data";
        setenv("XDG_DATA_HOME", data_home.c_str(), 1);
    }
    ~installation_test() override
    {
        // The variable is removed, not restored to any earlier value, so tests after this fixture
        // see no redirected data home.
        unsetenv("XDG_DATA_HOME");
        CoUninitialize();
    }

    // Reads one value of the product key from HKEY_LOCAL_MACHINE in the temporary store;
    // registration is expected to write "RootDirectory" and "Group" there.
    static std::string product_value(const char* name)
    {
        return registry_key_t::open(HKEY_LOCAL_MACHINE, product_key_path).read_string(name);
    }

    temp_registry registry; // clean: nothing registered
    fs::path prefix;
    fs::path components; // the private folder of the component libraries
    fs::path root;
    fs::path data_home;
};

} // namespace

TEST_F(installation_test, finds_the_installation_only_beside_its_root_directory)
{
    // From a program at prefix/bin/quorvik the installation is found by looking for the root
    // folder under prefix/share and the component folder under the prefix.
    const auto installed = find_installation(prefix / "bin" / "quorvik");
    ASSERT_TRUE(installed.has_value());
    EXPECT_EQ(installed->root_directory, root);
    EXPECT_EQ(installed->library_folder, components);
    // A build/bin path has no root folder beside it, so no installation is reported for it.
    EXPECT_FALSE(find_installation(registry.path().parent_path() / "build" / "bin" / "quorvik").has_value());
}

TEST_F(installation_test, clean_store_gets_everything_and_the_shipped_catalogue_loads_unchanged)
{
    // The shipped catalogue is kept before registration to prove later that loading it writes
    // nothing back.
    const std::string shipped = read_text_file(root / "report_templates.xml");
    register_installation(*find_installation(prefix / "bin" / "quorvik"));

    EXPECT_EQ(product_value("RootDirectory"), root.string());
    EXPECT_EQ(product_value("Group"), (data_home / "applications" / "brimvale").string());
    // The type library counts as registered when the TypeLib key named after LIBID_QuorvikLib
    // exists in HKEY_CLASSES_ROOT.
    EXPECT_TRUE(registry_key_t::open_if_exists(HKEY_CLASSES_ROOT, "TypeLib\\" + guid_to_string(LIBID_QuorvikLib)));

    // Constructing the catalogue loads the profiles from the registered root folder.
    template_catalogue_t catalogue;
    EXPECT_EQ(read_text_file(root / "report_templates.xml"), shipped) << "an installed root is never written";
    LONG count = 0;
    // check turns a failing HRESULT into a test failure, so each getter below is known to have
    // succeeded before its value is compared.
    check(catalogue.profiles->get_count(&count));
    ASSERT_EQ(count, 2) << "Complete as HTML and as text";
    // The same type the catalogue would make from complete.xml on a writable root.
    std::string joined = read_text_file(root / "complete.xml");
    // Both '\n' and '\r' are removed, so complete.xml with either line ending joins into the
    // single-line type text each profile holds.
    std::erase(joined, '\n');
    std::erase(joined, '\r');
    for (LONG index = 0; index < count; ++index) {
        com_ptr<IProfile> complete;
        check(catalogue.profiles->item(variant_t(index).get(), complete.put()));
        bstr_t text;
        check(complete->get_name(text.put()));
        EXPECT_EQ(text.utf8(), "Complete");
        check(complete->get_template_(text.put()));
        EXPECT_EQ(text.utf8(), "templates");
        check(complete->get_type(text.put()));
        EXPECT_EQ(text.utf8(), joined);
        // Only the first profile is the HTML form; the second is the text form of the same
        // Complete type.
        EXPECT_EQ(is_html_template(complete.get()), index == 0) << index;
    }
}

TEST_F(installation_test, values_already_in_the_store_are_kept)
{
    {
        // The key object lives only in this block, so the values are written and the key closed
        // before registration runs.
        registry_key_t product = registry_key_t::create(HKEY_LOCAL_MACHINE, product_key_path);
        product.write_string("RootDirectory", "/srv/brimvale");
        product.write_string("Group", "/srv/menu");
    }
    // Registering twice shows that a repeated run keeps the existing values and does not fail on
    // what the first run wrote.
    register_installation(*find_installation(prefix / "bin" / "quorvik"));
    register_installation(*find_installation(prefix / "bin" / "quorvik"));
    EXPECT_EQ(product_value("RootDirectory"), "/srv/brimvale");
    EXPECT_EQ(product_value("Group"), "/srv/menu");
    com_ptr<IProfiles> profiles;
    // The class still creates, so registering the classes does not depend on the product values
    // being written.
    EXPECT_EQ(CoCreateInstance(CLSID_Profiles, nullptr, CLSCTX_ALL, IProfiles::iid, profiles.put_void()), S_OK);
}

TEST(program_menu_entry, is_a_valid_desktop_entry_that_starts_quorvik)
{
    const fs::path entry = source_path("root/desktop/quorvik.desktop");
    const std::string text = read_text_file(entry);
    // Searching with a newline on both sides matches whole lines only, so a longer Exec or a
    // commented copy would not pass.
    EXPECT_NE(text.find("\nExec=quorvik %f\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nIcon=quorvik\n"), std::string::npos) << text;
    const QString validator = QStandardPaths::findExecutable("desktop-file-validate");
    // The validator is optional here: without it the structural checks above still ran and the
    // rest is skipped.
    if (validator.isEmpty())
        GTEST_SKIP() << "desktop-file-validate is not installed";
    QProcess process;
    process.start(validator, { QString::fromStdString(entry.string()) });
    // The validator gets 20000 ms to finish before the test fails.
    ASSERT_TRUE(process.waitForFinished(20000));
    const std::string said = (process.readAllStandardOutput() + process.readAllStandardError()).toStdString();
    EXPECT_EQ(process.exitCode(), 0) << said;
    // Any output counts, so even hints printed with exit code 0 fail the test.
    EXPECT_EQ(said, "") << "no hints either";
}
