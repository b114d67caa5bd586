// The profiles collection through the runtime: lookups, removal, the live-list enumerator, the
// lifetime of profiles held by clients, and the profiles file with its schema.
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <functional>

#include "platform/xml.h"
#include "reportcfg/iexportoptions.h"
#include "reportcfg/iformatoptions.h"
#include "reportcfg/ipersistxml.h"
#include "reportcfg/iprotectedurl.h"
#include "reportcfg/itimerange.h"
#include "support/profiles_fixture.h"

namespace {

// Fixture with a fresh collection and its IPersistFile interface. load and save turn narrow paths
// into UTF-16 for the file interface, and current_file turns the name GetCurFile hands out into
// text and frees it.
class profiles_test : public profiles_test_base {
protected:
    com_ptr<IProfiles> profiles = create_instance<IProfiles>(CLSID_Profiles);
    // Queries IPersistFile on any collection, so tests can load and save a second collection too.
    com_ptr<IPersistFile> file_of(const com_ptr<IProfiles>& collection) { return collection.query<IPersistFile>(); }
    // Declared after profiles, and members are initialised in declaration order, so profiles
    // already exists when this runs.
    com_ptr<IPersistFile> persist = file_of(profiles);

    HRESULT load(IPersistFile* target, const std::string& path)
    {
        return target->Load(to_utf16(path).c_str(), STGM_READ);
    }
    // By default the save does not make the path the collection's current file.
    HRESULT save(IPersistFile* target, const std::string& path, BOOL remember = FALSE)
    {
        return target->Save(to_utf16(path).c_str(), remember);
    }
    std::u16string current_file(IPersistFile* target)
    {
        LPOLESTR name = nullptr;
        EXPECT_EQ(target->GetCurFile(&name), S_OK);
        std::u16string text = name ? std::u16string(name) : u"<none>";
        // The name is task memory that the caller must free; CoTaskMemFree accepts null, so no
        // check is needed.
        CoTaskMemFree(name);
        return text;
    }
};

TEST_F(profiles_test, item_looks_up_by_name_or_position)
{
    auto weekly = add(profiles.get(), u"Weekly");
    auto daily = add(profiles.get(), u"Daily");
    auto second_weekly = add(profiles.get(), u"Weekly");
    auto digits = add(profiles.get(), u"0");
    // Two profiles are named Weekly, at positions 0 and 2; the one named "0" is at position 3.
    ASSERT_EQ(count_of(profiles.get()), 4);

    struct found_case {
        const char* what;
        variant_t index;
        IProfile* expected;
    };
    // Strings are names and numbers are positions: the double 2.0 reaches second_weekly at
    // position 2, and an empty variant counts as position 0, giving weekly.
    const found_case found[] = {
        { "a name finds the first of equal names", variant_t(u"Weekly"), weekly.get() },
        { "a string of digits is a name", variant_t(u"0"), digits.get() },
        { "an integer is a position", variant_t(LONG(1)), daily.get() },
        { "a double is converted to a position", variant_t(2.0), second_weekly.get() },
        { "an empty variant is position 0", variant_t(), weekly.get() },
    };
    for (auto const& c : found)
        EXPECT_EQ(item(profiles.get(), c.index).get(), c.expected) << c.what;

    bstr_t name_place(u"Daily");
    // The variant borrows this BSTR variable through a pointer; name_place keeps ownership of the
    // string.
    BSTR referenced = name_place.get();
    VARIANT by_reference;
    VariantInit(&by_reference);
    // VT_BSTR with VT_BYREF: item reads the name through pbstrVal, and the lookup finds "Daily".
    by_reference.vt = VT_BSTR | VT_BYREF;
    by_reference.pbstrVal = &referenced;
    com_ptr<IProfile> by_reference_result;
    ASSERT_EQ(profiles->item(by_reference, by_reference_result.put()), S_OK);
    EXPECT_EQ(by_reference_result.get(), daily.get()) << "a string passed by reference is a name";

    struct failing_case {
        const char* what;
        variant_t index;
        const char16_t* description;
    };
    // Names match case sensitively and the empty name matches nothing here. Positions -1 and 4,
    // with four profiles, both fail with the description "vector".
    const failing_case failing[] = {
        { "letter case counts", variant_t(u"weekly"), u"unknown profile" },
        { "an empty name matches no profile here", variant_t(u""), u"unknown profile" },
        { "-1 is far beyond the end", variant_t(LONG(-1)), u"vector" },
        { "the count is one beyond the end", variant_t(LONG(4)), u"vector" },
    };
    for (auto const& c : failing) {
        com_ptr<IProfile> profile;
        EXPECT_EQ(profiles->item(c.index.get(), profile.put()), E_FAIL) << c.what;
        // After a failed lookup the result place holds no profile.
        EXPECT_FALSE(profile) << c.what;
        auto error = last_error();
        EXPECT_EQ(error.description, c.description) << c.what;
        EXPECT_EQ(error.source, u"Profiles.item") << c.what;
        EXPECT_EQ(error.iid, IProfiles::iid) << c.what;
    }
}

TEST_F(profiles_test, item_on_an_empty_collection_fails_for_every_position)
{
    // With no profiles, position 0 and the empty variant (also position 0) both fail with
    // "vector".
    for (auto const& index : { variant_t(LONG(0)), variant_t() }) {
        com_ptr<IProfile> profile;
        EXPECT_EQ(profiles->item(index.get(), profile.put()), E_FAIL);
        EXPECT_EQ(last_error().description, u"vector");
    }
}

TEST_F(profiles_test, remove_takes_out_the_first_of_equal_names_and_the_client_keeps_it)
{
    auto first = add(profiles.get(), u"A");
    add(profiles.get(), u"B");
    // Order is A, B, A; the first A is removed below.
    auto second = add(profiles.get(), u"A");

    // remove takes out the first A only, leaving B then the second A, which a lookup by "A" now
    // finds.
    ASSERT_EQ(profiles->remove(bstr_t(u"A").get()), S_OK);
    EXPECT_EQ(names_of(profiles.get()), (std::vector<std::u16string> { u"B", u"A" }));
    EXPECT_EQ(item(profiles.get(), variant_t(u"A")).get(), second.get());

    // The removed profile stays usable and still names its former collection.
    ASSERT_EQ(first->put_description(bstr_t(u"still here").get()), S_OK);
    EXPECT_EQ(text_of(first.get(), &IProfile::get_description), u"still here");
    com_ptr<IProfiles> owner;
    ASSERT_EQ(first->get_profiles(owner.put()), S_OK);
    // The removed profile still names the collection it was taken out of.
    EXPECT_EQ(owner.get(), profiles.get());

    // An unknown name fails with E_FAIL and removes nothing: the count stays at 2.
    EXPECT_EQ(profiles->remove(bstr_t(u"missing").get()), E_FAIL);
    auto error = last_error();
    EXPECT_EQ(error.description, u"profile not found");
    EXPECT_EQ(error.source, u"Profiles.remove");
    EXPECT_EQ(count_of(profiles.get()), 2);
}

// The profile a variant from Next holds.
IProfile* profile_in(const VARIANT& item)
{
    // A variant of another type is reported as a failure, and null is returned, so the caller's
    // comparison fails too.
    EXPECT_EQ(item.vt, VT_DISPATCH);
    // The dispatch pointer is the profile itself; the variant keeps its reference until
    // VariantClear.
    return item.vt == VT_DISPATCH ? static_cast<IProfile*>(item.pdispVal) : nullptr;
}

TEST_F(profiles_test, the_enumerator_walks_the_live_list_by_position)
{
    auto p0 = add(profiles.get(), u"p0");
    auto p1 = add(profiles.get(), u"p1");
    auto p2 = add(profiles.get(), u"p2");
    com_ptr<IEnumVARIANT> walk;
    ASSERT_EQ(profiles->get_new_enum(walk.put()), S_OK);

    // Five slots, as many as the largest Next below asks for.
    VARIANT items[5];
    // 99 marks fetched as not written, so the check shows Next set it.
    ULONG fetched = 99;
    ASSERT_EQ(walk->Next(2, items, &fetched), S_OK);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(profile_in(items[0]), p0.get());
    EXPECT_EQ(profile_in(items[1]), p1.get());
    // Each fetched variant holds a reference; clearing releases it before the slot is reused.
    VariantClear(&items[0]);
    VariantClear(&items[1]);

    // A clone starts again at the first profile, whatever the position of the original.
    com_ptr<IEnumVARIANT> clone;
    ASSERT_EQ(walk->Clone(clone.put()), S_OK);
    // A null fetched count is accepted when one item is asked for.
    ASSERT_EQ(clone->Next(1, items, nullptr), S_OK);
    EXPECT_EQ(profile_in(items[0]), p0.get());
    VariantClear(&items[0]);

    // A profile added behind the position is reached; the end gives fewer items and 1.
    auto p3 = add(profiles.get(), u"p3");
    // The walk is at position 2 of four profiles; five are asked, two are given (p2 and p3), and
    // S_FALSE says fewer came than asked.
    ASSERT_EQ(walk->Next(5, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(profile_in(items[0]), p2.get());
    EXPECT_EQ(profile_in(items[1]), p3.get());
    VariantClear(&items[0]);
    VariantClear(&items[1]);

    ASSERT_EQ(walk->Reset(), S_OK);
    // Reset and Skip(1) leave the position at 1, which points at p1 before the removal.
    ASSERT_EQ(walk->Skip(1), S_OK);
    // After a removal in front of the position, the walk goes on by position.
    ASSERT_EQ(profiles->remove(bstr_t(u"p0").get()), S_OK);
    // With p0 removed the list is p1, p2, p3, so position 1 now gives p2 and p1 is passed over.
    ASSERT_EQ(walk->Next(1, items, &fetched), S_OK);
    EXPECT_EQ(profile_in(items[0]), p2.get());
    VariantClear(&items[0]);

    // Skipping beyond the end stops there.
    ASSERT_EQ(walk->Reset(), S_OK);
    // Skip(5) over three profiles still returns S_OK; the position rests at the end.
    ASSERT_EQ(walk->Skip(5), S_OK);
    fetched = 99;
    // At the end Next gives no items, sets fetched to 0 and returns S_FALSE.
    EXPECT_EQ(walk->Next(1, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    com_ptr<IUnknown> unknown;
    EXPECT_EQ(walk->QueryInterface(ISupportErrorInfo::iid, unknown.put_void()), S_OK);
    // The enumerator answers ISupportErrorInfo but not IDispatch.
    EXPECT_EQ(walk->QueryInterface(IDispatch::iid, unknown.put_void()), E_NOINTERFACE);
}

TEST_F(profiles_test, what_a_client_holds_keeps_the_collection_and_the_library_alive)
{
    auto profile = add(profiles.get(), u"kept");
    com_ptr<IEnumVARIANT> walk;
    ASSERT_EQ(profiles->get_new_enum(walk.put()), S_OK);
    persist.reset();
    // The fixture drops its references; the enumerator and the profile are the only holders left.
    profiles.reset();
    // can_unload_now gives S_FALSE while any object of the library is alive.
    EXPECT_EQ(can_unload_now(), S_FALSE);

    walk.reset();
    EXPECT_EQ(can_unload_now(), S_FALSE) << "the profile alone holds the collection";
    com_ptr<IProfiles> owner;
    // The collection is still reachable through the profile and still holds the profile "kept".
    ASSERT_EQ(profile->get_profiles(owner.put()), S_OK);
    EXPECT_EQ(names_of(owner.get()), (std::vector<std::u16string> { u"kept" }));
    owner.reset();

    profile.reset();
    // With the last reference released, the library reports that it may unload.
    EXPECT_EQ(can_unload_now(), S_OK);
}

TEST_F(profiles_test, a_missing_result_place_fails_without_error_information)
{
    // Each call passes null as its result place; add also passes a null name.
    const std::pair<const char*, std::function<HRESULT()>> calls[] = {
        { "item", [&] { return profiles->item(variant_t(LONG(0)).get(), nullptr); } },
        { "get_count", [&] { return profiles->get_count(nullptr); } },
        { "get_new_enum", [&] { return profiles->get_new_enum(nullptr); } },
        { "add", [&] { return profiles->add(nullptr, nullptr); } },
        { "GetClassID", [&] { return persist->GetClassID(nullptr); } },
        { "GetCurFile", [&] { return persist->GetCurFile(nullptr); } },
    };
    for (auto const& [name, call] : calls) {
        EXPECT_EQ(call(), E_POINTER) << name;
        EXPECT_FALSE(take_error_info().has_value()) << name;
    }
    // The add with no result place did not add a profile.
    EXPECT_EQ(count_of(profiles.get()), 0);
}

TEST_F(profiles_test, answers_its_interfaces)
{
    com_ptr<IUnknown> found;
    EXPECT_EQ(profiles->QueryInterface(IPersist::iid, found.put_void()), S_OK);
    EXPECT_EQ(static_cast<void*>(found.get()), static_cast<void*>(persist.get()));
    // Unlike a profile, the collection answers IProvideClassInfo, and it does not answer
    // IPersistXML.
    EXPECT_EQ(profiles->QueryInterface(IProvideClassInfo::iid, found.put_void()), S_OK);
    EXPECT_EQ(profiles->QueryInterface(ISupportErrorInfo::iid, found.put_void()), S_OK);
    EXPECT_EQ(profiles->QueryInterface(IPersistXML::iid, found.put_void()), E_NOINTERFACE);

    CLSID id {};
    ASSERT_EQ(persist->GetClassID(&id), S_OK);
    EXPECT_EQ(id, CLSID_Profiles);
    // S_OK from IsDirty means the object asks to be saved; a fresh collection says so, as does one
    // just loaded below.
    EXPECT_EQ(persist->IsDirty(), S_OK);
}

TEST_F(profiles_test, saving_an_empty_collection_writes_the_root_alone_and_loads_back)
{
    ASSERT_EQ(save(persist.get(), file("empty.xml")), S_OK);
    auto text = read_file(file("empty.xml"));
    // The schema location written into the file is Profiles.xsd in the root directory, here the
    // sources' root folder.
    auto schema = source_path("root").string() + "/Profiles.xsd";
    // rfind at position 0 checks that the text starts with the XML declaration.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>", 0), 0u) << text;
    EXPECT_NE(text.find("<Profiles xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                        "xsi:noNamespaceSchemaLocation=\""
                  + schema + "\"/>"),
        std::string::npos)
        << text;

    // A profile added before the load is dropped: loading replaces the collection's contents.
    add(profiles.get(), u"dropped by the load");
    ASSERT_EQ(load(persist.get(), file("empty.xml")), S_OK);
    EXPECT_EQ(count_of(profiles.get()), 0);
    EXPECT_EQ(persist->IsDirty(), S_OK);
}

TEST_F(profiles_test, a_file_that_does_not_load_leaves_the_collection_empty)
{
    // Used at the end, read through a link, to show that a link to a good file loads.
    const std::string good = "<?xml version=\"1.0\"?><Profiles xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
                             "<Profile Name=\"linked\"><TimeRange xsi:nil=\"true\"/><ImportOptions xsi:nil=\"true\"/>"
                             "<ExportOptions xsi:nil=\"true\"/></Profile></Profiles>";
    write_file(file("good.xml"), good);
    // The Profile element is never closed, so the file is not well-formed.
    write_file(file("malformed.xml"), "<?xml version=\"1.0\"?><Profiles><Profile Name=\"x\"></Profiles>");
    // Well-formed, but the profile lacks its ImportOptions child, and the load refuses it.
    write_file(file("invalid.xml"),
        "<?xml version=\"1.0\"?><Profiles xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<Profile Name=\"x\"><TimeRange xsi:nil=\"true\"/><ExportOptions xsi:nil=\"true\"/></Profile>"
        "</Profiles>");
    // An attribute of 4 MB with a stray "<" at its end: the error quotes a few characters
    // around it, not the line.
    write_file(file("huge-attribute.xml"),
        "<?xml version=\"1.0\"?>\n<Profiles><Profile Name=\"" + std::string(4 * 1024 * 1024, 'a') + "<\"/></Profiles>");
    // One entity of 10,000 characters referenced 5,000 times would be 50 MB of text.
    std::string references;
    // 5,000 references to the single entity e.
    for (int i = 0; i < 5000; ++i)
        references += "&e;";
    write_file(file("entities.xml"),
        "<?xml version=\"1.0\"?>\n<!DOCTYPE Profiles [\n<!ENTITY e \"" + std::string(10000, 'x')
            + "\">\n]>\n<Profiles><Profile Name=\"" + references + "\"/></Profiles>");
    // A profiles path that is a link to some other file: only an excerpt of its first line.
    write_file(file("private.txt"), "PRIVATE " + std::string(300, 's') + " END-OF-PRIVATE-LINE\nmore\n");
    // The link's target is plain text, not XML; the error quotes only the start of its first line.
    std::filesystem::create_symlink(file("private.txt"), file("link-to-text.xml"));
    std::filesystem::create_directory(file("folder.xml"));
    ASSERT_EQ(::mkfifo(file("fifo.xml").c_str(), 0600), 0);
    // A link to a FIFO is refused like the FIFO itself, before anything is read from it.
    std::filesystem::create_symlink(file("fifo.xml"), file("link-to-fifo.xml"));
    // Larger than a document may be; sparse, so nothing is written.
    std::ofstream(file("too-large.xml")).close();
    // One byte over max_file_bytes; the expected description gives that limit as 128 MiB.
    std::filesystem::resize_file(file("too-large.xml"), xml::document_t::max_file_bytes + 1);

    // One hostile file: its path, the HRESULT the load must return, and what the error description
    // must hold.
    struct hostile_case {
        std::string path;
        HRESULT code;
        std::string description; // the beginning of the description
        const char* line_excerpt; // the line the description quotes, when it is a parse error
        const char* reason = ""; // what the description says after the position
    };
    const hostile_case cases[] = {
        { file("missing.xml"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
            "cannot open '" + file("missing.xml") + "': No such file or directory", nullptr },
        { file("missing-folder/profiles.xml"), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND),
            "cannot open '" + file("missing-folder/profiles.xml") + "': No such file or directory", nullptr },
        { file("malformed.xml"), static_cast<HRESULT>(0x8004804c), "MSXML parse error 0x8004804c at line 1(pos ",
            "<?xml version=\"1.0\"?><Profiles><Profile Name=\"x\"></Profiles>" },
        { file("invalid.xml"), static_cast<HRESULT>(0x8004874f), "MSXML parse error 0x8004874f at line 1(pos ",
            nullptr },
        { file("huge-attribute.xml"), static_cast<HRESULT>(0x80048026),
            "MSXML parse error 0x80048026 at line 2(pos 4194330):Unescaped '<' not allowed in attributes values",
            "...aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa<\"/></Profiles>" },
        { file("entities.xml"), static_cast<HRESULT>(0x8004806f),
            "MSXML parse error 0x8004806f at line 3(pos ", nullptr,
            "):entity declarations are not accepted: the document declares the entity 'e'\n" },
        { file("link-to-text.xml"), static_cast<HRESULT>(0x80048004), "MSXML parse error 0x80048004 at line 1(pos 1):",
            "PRIVATE ssssssssssssssssssssssssssssssss..." },
        { file("folder.xml"), E_FAIL, "cannot open '" + file("folder.xml") + "': not a regular file", nullptr },
        { file("fifo.xml"), E_FAIL, "cannot open '" + file("fifo.xml") + "': not a regular file", nullptr },
        { file("link-to-fifo.xml"), E_FAIL, "cannot open '" + file("link-to-fifo.xml") + "': not a regular file",
            nullptr },
        { "/dev/zero", E_FAIL, "cannot open '/dev/zero': not a regular file", nullptr },
        { file("too-large.xml"), E_FAIL,
            "cannot open '" + file("too-large.xml") + "': the file is larger than 128 MiB, the most a document may have",
            nullptr },
    };
    // Each case first adds a profile and then expects a count of 0, so every failed load leaves
    // the collection empty.
    for (auto const& c : cases) {
        add(profiles.get(), u"before");
        EXPECT_EQ(load(persist.get(), c.path), c.code) << c.path;
        auto error = last_error();
        auto description = to_utf8(error.description);
        // rfind at position 0 returns 0 only when the description starts with the expected text.
        EXPECT_EQ(description.rfind(c.description, 0), 0u) << c.path << ": " << description.substr(0, 400);
        // Every description stays under 400 bytes, even for a 4 MB attribute or a first line of
        // over 300 characters.
        EXPECT_LT(description.size(), 400u) << c.path;
        // The default reason is empty, and an empty string is found at position 0 of any text, so
        // this check only bites where a reason is given.
        EXPECT_NE(description.find(c.reason), std::string::npos) << c.path << ": " << description.substr(0, 400);
        if (c.line_excerpt) {
            // The quoted line follows the six characters "\nline:"; the rest of the description
            // must equal the excerpt exactly.
            EXPECT_EQ(description.substr(description.find("\nline:") + 6), c.line_excerpt) << c.path;
        }
        EXPECT_EQ(error.source, u"Profiles.Load") << c.path;
        // Load errors are reported under IPersistFile with the source "Profiles.Load".
        EXPECT_EQ(error.iid, IPersistFile::iid) << c.path;
        EXPECT_EQ(count_of(profiles.get()), 0) << c.path;
    }

    // A link to a profiles file is read as that file.
    std::filesystem::create_symlink(file("good.xml"), file("link-to-good.xml"));
    ASSERT_EQ(load(persist.get(), file("link-to-good.xml")), S_OK);
    // The link was followed: the collection holds the one profile of good.xml.
    EXPECT_EQ(names_of(profiles.get()), (std::vector<std::u16string> { u"linked" }));
}

// Save replaces only a regular file: a FIFO, a device or a folder at the target stays what it
// was and the save fails saying why. A link stays a link; the file it names gets the profiles
// and keeps its permission bits.
TEST_F(profiles_test, save_replaces_only_regular_files_and_keeps_links)
{
    add(profiles.get(), u"Weekly");
    ASSERT_EQ(::mkfifo(file("fifo.xml").c_str(), 0600), 0);
    std::filesystem::create_directory(file("folder.xml"));
    std::vector<std::string> targets { file("fifo.xml"), file("folder.xml") };
    // A device of the test's own (the null device's numbers), where making one is allowed.
    if (::mknod(file("device.xml").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0)
        targets.push_back(file("device.xml"));
    // Each target is a FIFO, a folder or, where mknod worked, a character device.
    for (auto const& target : targets) {
        EXPECT_EQ(save(persist.get(), target), E_FAIL) << target;
        EXPECT_EQ(to_utf8(last_error().description), "cannot save '" + target + "': not a regular file");
        // symlink_status does not follow links, so this checks that the target itself was not
        // replaced by a regular file.
        EXPECT_FALSE(std::filesystem::is_regular_file(std::filesystem::symlink_status(target))) << target;
    }

    write_file(file("real.xml"), "old");
    ASSERT_EQ(::chmod(file("real.xml").c_str(), 0600), 0);
    // The link's target is relative, so it resolves beside the link, to real.xml in the same
    // folder.
    std::filesystem::create_symlink("real.xml", file("link.xml"));
    ASSERT_EQ(save(persist.get(), file("link.xml")), S_OK);
    EXPECT_TRUE(std::filesystem::is_symlink(file("link.xml")));
    EXPECT_NE(read_file(file("real.xml")).find("<Profile Name=\"Weekly\""), std::string::npos);
    struct stat info {};
    ASSERT_EQ(::stat(file("real.xml").c_str(), &info), 0);
    // Masking with 07777 keeps the permission bits with setuid, setgid and sticky; they must still
    // be 0600 after the save.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(profiles_test, a_profile_that_cannot_load_ends_the_load_after_the_ones_before_it)
{
    // Import options that are not nil need the log parser's class, which is not registered here.
    write_file(file("parser.xml"),
        "<?xml version=\"1.0\"?><Profiles xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<Profile Name=\"plain\"><TimeRange xsi:nil=\"true\"/><ImportOptions xsi:nil=\"true\"/>"
        "<ExportOptions xsi:nil=\"true\"/></Profile>"
        "<Profile Name=\"parser\"><TimeRange xsi:nil=\"true\"/><ImportOptions Logs=\"*.log\"/>"
        "<ExportOptions xsi:nil=\"true\"/></Profile>"
        "<Profile Name=\"after\"><TimeRange xsi:nil=\"true\"/><ImportOptions xsi:nil=\"true\"/>"
        "<ExportOptions xsi:nil=\"true\"/></Profile></Profiles>");
    // The load stops at the second profile with REGDB_E_CLASSNOTREG: the first profile stays and
    // the third is never read.
    EXPECT_EQ(load(persist.get(), file("parser.xml")), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(names_of(profiles.get()), (std::vector<std::u16string> { u"plain" }));

    // The error information of an earlier failure the client never read must not pass for the
    // cause of a class that cannot be created.
    com_ptr<IProfile> unknown;
    // Leaves "unknown profile" error information on the thread that nothing reads.
    ASSERT_EQ(profiles->item(variant_t(u"nobody").get(), unknown.put()), E_FAIL);
    EXPECT_EQ(load(persist.get(), file("parser.xml")), REGDB_E_CLASSNOTREG);
    auto error = last_error();
    EXPECT_EQ(error.source, u"load");
    EXPECT_EQ(error.iid, IPersistXML::iid);
    // The load's own error replaces that leftover text instead of passing it on.
    EXPECT_EQ(error.description.find(u"unknown profile"), std::u16string::npos);
    EXPECT_EQ(to_utf8(error.description),
        "cannot create the class {87A10450-5320-49ED-84F8-73DFBE459715} of the element <ImportOptions>: class not "
        "registered (0x80040154)")
        << "the missing class and the element that needs it are named";
}

TEST_F(profiles_test, a_root_directory_that_cannot_be_read_fails_load_and_save)
{
    // The system's words alone do not say what was looked for: the description names the value.
    const std::string value = "\nreading the product's root directory, the value \"RootDirectory\" of "
                              "HKEY_LOCAL_MACHINE\\Software\\Brimvale Analyzer";
    struct root_case {
        const char* what;
        std::function<void()> arrange;
        std::string description;
    };
    // Each description starts with the system's error code and message, followed by the value's
    // name.
    const root_case cases[] = {
        { "no product key", [] { delete_registry_tree(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer"); },
            "win32 error 2\nThe system cannot find the file specified." + value },
        { "a value that is no string", [] { set_root_directory("", REG_DWORD); },
            "win32 error 1804\nThe specified datatype is invalid." + value },
    };
    for (auto const& c : cases) {
        // Breaks the registry before the load and save are tried.
        c.arrange();
        add(profiles.get(), u"before");
        EXPECT_EQ(load(persist.get(), file("any.xml")), E_FAIL) << c.what;
        EXPECT_EQ(to_utf8(last_error().description), c.description) << c.what;
        // As with files that cannot be read, the failed load empties the collection.
        EXPECT_EQ(count_of(profiles.get()), 0) << c.what;

        add(profiles.get(), u"kept");
        // The save fails with the same description and writes no file.
        EXPECT_EQ(save(persist.get(), file("not-written.xml")), E_FAIL) << c.what;
        EXPECT_EQ(to_utf8(last_error().description), c.description) << c.what;
        EXPECT_FALSE(std::filesystem::exists(file("not-written.xml"))) << c.what;
        // Restores the root directory to the sources' root folder before the next case.
        set_root_directory(source_path("root").string());
    }

    // The schema is looked for in the root directory as it is at each call.
    set_root_directory(folder.string(), REG_EXPAND_SZ);
    ASSERT_EQ(save(persist.get(), file("saved.xml")), S_OK);
    EXPECT_NE(read_file(file("saved.xml")).find(folder.string() + "/Profiles.xsd"), std::string::npos);
    // The saved file names that folder's Profiles.xsd, which is not there, so loading it back
    // fails.
    EXPECT_NE(load(persist.get(), file("saved.xml")), S_OK) << "no schema in that root directory";
}

TEST_F(profiles_test, only_a_remembering_save_sets_the_current_file)
{
    EXPECT_EQ(current_file(persist.get()), u"<none>");
    ASSERT_EQ(save(persist.get(), file("first.xml")), S_OK);
    // A save with remember FALSE leaves the current file unset.
    EXPECT_EQ(current_file(persist.get()), u"<none>");
    ASSERT_EQ(save(persist.get(), file("second.xml"), TRUE), S_OK);
    EXPECT_EQ(current_file(persist.get()), wide_file("second.xml"));

    // A load does not change the current file.
    ASSERT_EQ(load(persist.get(), file("first.xml")), S_OK);
    EXPECT_EQ(current_file(persist.get()), wide_file("second.xml"));
    // A failed save, even one that asks to remember, keeps the earlier current file.
    EXPECT_NE(save(persist.get(), file("no-such-folder/third.xml"), TRUE), S_OK);
    EXPECT_EQ(current_file(persist.get()), wide_file("second.xml"));
    EXPECT_NE(persist->Save(nullptr, TRUE), S_OK) << "an absent name counts as empty text";
    // SaveCompleted accepts a null name and returns S_OK.
    EXPECT_EQ(persist->SaveCompleted(nullptr), S_OK);
}

TEST_F(profiles_test, a_save_that_fails_while_building_leaves_the_file_as_it_was)
{
    write_file(file("kept.xml"), "old content");
    auto profile = add(profiles.get(), u"broken");
    // Export options without format options cannot be written.
    auto options = create_instance<IExportOptions>(CLSID_ExportOptions);
    ASSERT_TRUE(options);
    ASSERT_EQ(profile->put_export_options(options.get()), S_OK);

    // The export options without format options fail the build with E_POINTER; the old content is
    // still there, and although remember is TRUE no current file is set.
    EXPECT_EQ(save(persist.get(), file("kept.xml"), TRUE), E_POINTER);
    EXPECT_EQ(read_file(file("kept.xml")), "old content");
    EXPECT_EQ(current_file(persist.get()), u"<none>");
}

TEST_F(profiles_test, a_time_range_that_could_not_be_read_back_is_never_written)
{
    auto profile = add(profiles.get(), u"odd");
    auto range = create_instance<ITimeRange>(CLSID_TimeRange);
    ASSERT_TRUE(range);
    // put_id accepts 42, but the save refuses that kind: the description names kind 42 and no file
    // is made.
    range->put_id(42);
    ASSERT_EQ(profile->put_time_range(range.get()), S_OK);

    EXPECT_EQ(save(persist.get(), file("odd.xml"), TRUE), E_FAIL);
    EXPECT_NE(to_utf8(last_error().description).find("cannot save time range kind 42"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file("odd.xml")));
}

TEST_F(profiles_test, saved_profiles_come_back_in_a_new_collection)
{
    auto weekly = add(profiles.get(), u"Weekly");
    // <, & and " must be escaped in an attribute; the loaded description shows they come back
    // unchanged.
    weekly->put_description(bstr_t(u"Visits <per> week & \"more\"").get());
    weekly->put_work_dir(bstr_t(u"/srv/logs").get());
    weekly->put_template_(bstr_t(u"Complete").get());
    weekly->put_report(bstr_t(u"/home/me/Weekly.html").get());
    weekly->put_type(bstr_t(u"Complete").get());
    auto range = create_instance<ITimeRange>(CLSID_TimeRange);
    range->put_id(trLastWeek);
    weekly->put_time_range(range.get());
    auto export_options = create_instance<IExportOptions>(CLSID_ExportOptions);
    auto html = create_instance<IHtmlFormatOptions>(CLSID_HtmlFormatOptions);
    auto location = create_instance<IProtectedURL>(CLSID_URLLocation);
    ASSERT_TRUE(export_options && html && location);
    html->put_tabbed(VARIANT_TRUE);
    location->put_url(bstr_t(u"file:///home/me/Weekly.html").get());
    export_options->put_title(bstr_t(u"Weekly visits").get());
    export_options->put_format_options(html.get());
    export_options->put_urllocation(location.get());
    weekly->put_export_options(export_options.get());
    // A profile with an empty name is written and read back too, after Weekly, in collection
    // order.
    add(profiles.get(), u"");

    ASSERT_EQ(save(persist.get(), file("profiles.xml")), S_OK);

    auto loaded = create_instance<IProfiles>(CLSID_Profiles);
    ASSERT_EQ(load(file_of(loaded).get(), file("profiles.xml")), S_OK);
    EXPECT_EQ(names_of(loaded.get()), (std::vector<std::u16string> { u"Weekly", u"" }));

    auto copy = item(loaded.get(), variant_t(u"Weekly"));
    EXPECT_EQ(text_of(copy.get(), &IProfile::get_description), u"Visits <per> week & \"more\"");
    EXPECT_EQ(text_of(copy.get(), &IProfile::get_work_dir), u"/srv/logs");
    EXPECT_EQ(text_of(copy.get(), &IProfile::get_template_), u"Complete");
    EXPECT_EQ(text_of(copy.get(), &IProfile::get_report), u"/home/me/Weekly.html");
    EXPECT_EQ(text_of(copy.get(), &IProfile::get_type), u"Complete");

    com_ptr<ITimeRange> loaded_range;
    ASSERT_EQ(copy->get_time_range(loaded_range.put()), S_OK);
    ASSERT_TRUE(loaded_range);
    // The loaded time range is a new object with the same kind.
    EXPECT_NE(loaded_range.get(), range.get());
    LONG kind = -1;
    loaded_range->get_id(&kind);
    EXPECT_EQ(kind, trLastWeek);

    com_ptr<IImportOptions> import_options;
    ASSERT_EQ(copy->get_import_options(import_options.put()), S_OK);
    // The import options were never set, so they were saved as nil and load back as null.
    EXPECT_FALSE(import_options);

    com_ptr<IExportOptions> loaded_export;
    ASSERT_EQ(copy->get_export_options(loaded_export.put()), S_OK);
    ASSERT_TRUE(loaded_export);
    bstr_t title;
    loaded_export->get_title(title.put());
    EXPECT_EQ(title.view(), u"Weekly visits");
    com_ptr<IFormatOptions> format;
    ASSERT_EQ(loaded_export->get_format_options(format.put()), S_OK);
    auto loaded_html = format.query<IHtmlFormatOptions>();
    ASSERT_TRUE(loaded_html) << "HTML format options come back as such";
    VARIANT_BOOL tabbed = VARIANT_FALSE;
    loaded_html->get_tabbed(&tabbed);
    EXPECT_EQ(tabbed, VARIANT_TRUE);
    com_ptr<IProtectedURL> loaded_location;
    ASSERT_EQ(loaded_export->get_urllocation(loaded_location.put()), S_OK);
    ASSERT_TRUE(loaded_location);
    bstr_t url;
    loaded_location->get_url(url.put());
    EXPECT_EQ(url.view(), u"file:///home/me/Weekly.html");

    // Saving what was loaded gives the same file again.
    ASSERT_EQ(save(file_of(loaded).get(), file("again.xml")), S_OK);
    // The file written from the loaded collection matches the first one byte for byte.
    EXPECT_EQ(read_file(file("again.xml")), read_file(file("profiles.xml")));
}

} // namespace
