// The component library's boundary: registration, class objects, the live count, error
// information and dispatch without a registered type library.
#include <dlfcn.h>
#include <sys/stat.h>

#include <fstream>

#include "testing/unprivileged.h"

#include "reportcfg/iprofiles.h"
#include "reportcfg/ipersistxml.h"
#include "reportcfg/itimerange.h"
#include "support/component_fixture.h"

namespace {

struct class_row {
    const CLSID* clsid;
    const char* name;
};
// Every class the library registers, with the name written as the default value of its class key.
const class_row classes[] = {
    { &CLSID_URLLocation, "URLLocation" }, { &CLSID_SMTPLocation, "SMTPLocation" },
    { &CLSID_TimeRange, "TimeRange" },     { &CLSID_FormatOptions, "FormatOptions" },
    { &CLSID_HtmlFormatOptions, "HtmlFormatOptions" }, { &CLSID_ExportOptions, "ExportOptions" },
    { &CLSID_Profiles, "Profiles" },
};

// Builds the key under the classes root as CLSID, a backslash and the class id's string form.
std::string class_key(const CLSID& clsid) { return "CLSID\\" + guid_to_string(clsid); }

template <class Fn>
Fn entry_point(const char* name)
{
    // Resolves the named export from the built library; a missing symbol gives null, which the
    // callers assert against.
    void* handle = dlopen(build_library("libreportcfg.so").c_str(), RTLD_NOW);
    EXPECT_NE(handle, nullptr);
    return reinterpret_cast<Fn>(dlsym(handle, name));
}

using frame = component_test;

TEST_F(frame, registration_writes_each_class_and_unregistration_removes_it)
{
    std::string library = std::filesystem::canonical(build_library("libreportcfg.so"));
    for (auto const& row : classes) {
        std::string key = class_key(*row.clsid);
        // Each class key holds its name, the canonical library path, Apartment threading and a
        // shared TypeLib value, and has no ProgID key.
        EXPECT_EQ(classes_root_value(key, nullptr), row.name);
        EXPECT_EQ(classes_root_value(key + "\\InprocServer32", nullptr), library) << row.name;
        EXPECT_EQ(classes_root_value(key + "\\InprocServer32", "ThreadingModel"), "Apartment") << row.name;
        EXPECT_EQ(classes_root_value(key + "\\TypeLib", nullptr), "{9BF6492B-9CCD-43EA-B3EE-DEDCE532B95B}");
        EXPECT_FALSE(classes_root_key_exists(key + "\\ProgID")) << row.name;
    }
    EXPECT_EQ(classes_root_value("CLSID\\{CD543417-83A2-4DF0-A785-D39DECC31EA6}", nullptr), "Profiles");

    // DllUnregisterServer has the same signature as DllRegisterServer, so the same function type
    // is used.
    auto unregister = entry_point<DllRegisterServer_fn>("DllUnregisterServer");
    ASSERT_NE(unregister, nullptr);
    EXPECT_EQ(unregister(), S_OK);
    for (auto const& row : classes)
        EXPECT_FALSE(classes_root_key_exists(class_key(*row.clsid))) << row.name;
    // Nothing left to remove: still a success.
    EXPECT_EQ(unregister(), S_OK);
}

TEST_F(frame, class_objects_answer_only_their_classes_and_interfaces)
{
    auto get_class_object = entry_point<DllGetClassObject_fn>("DllGetClassObject");
    ASSERT_NE(get_class_object, nullptr);
    void* out = nullptr;
    // A class this library does not serve gives CLASS_E_CLASSNOTAVAILABLE and sets the out pointer
    // to null.
    EXPECT_EQ(get_class_object(CLSID_ImportOptions, IClassFactory::iid, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);

    com_ptr<IClassFactory> factory;
    ASSERT_EQ(get_class_object(CLSID_TimeRange, IClassFactory::iid, factory.put_void()), S_OK);
    com_ptr<IUnknown> other;
    // The factory answers only its own interfaces, not IDispatch. A null out pointer gives
    // E_POINTER.
    EXPECT_EQ(factory->QueryInterface(IDispatch::iid, other.put_void()), E_NOINTERFACE);
    EXPECT_EQ(factory->QueryInterface(IUnknown::iid, nullptr), E_POINTER);
}

TEST_F(frame, create_instance_refuses_aggregation_and_missing_interfaces_without_leaking)
{
    com_ptr<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_TimeRange, CLSCTX_ALL, nullptr, IClassFactory::iid, factory.put_void()), S_OK);
    auto outer = create_instance<IUnknown>(CLSID_TimeRange);
    com_ptr<IUnknown> object;
    // A non-null outer object is refused with CLASS_E_NOAGGREGATION.
    EXPECT_EQ(factory->CreateInstance(outer.get(), IUnknown::iid, object.put_void()), CLASS_E_NOAGGREGATION);
    outer.reset();

    // A lock outlives the factory object, so a new factory must be fetched to unlock before the
    // count reaches zero.
    factory->LockServer(TRUE);
    factory.reset();
    EXPECT_EQ(can_unload_now(), S_FALSE) << "a lock keeps the library loaded";
    ASSERT_EQ(CoGetClassObject(CLSID_TimeRange, CLSCTX_ALL, nullptr, IClassFactory::iid, factory.put_void()), S_OK);
    factory->LockServer(FALSE);
    factory.reset();
    EXPECT_EQ(can_unload_now(), S_OK);

    com_ptr<IProfiles> wrong;
    // Creation for an interface the object lacks returns E_NOINTERFACE and leaves the pointer
    // empty. The live count returns to zero, so the object is not kept.
    EXPECT_EQ(CoCreateInstance(CLSID_TimeRange, nullptr, CLSCTX_ALL, IProfiles::iid, wrong.put_void()), E_NOINTERFACE);
    EXPECT_FALSE(wrong);
    EXPECT_EQ(can_unload_now(), S_OK) << "the refused object was destroyed";
}

TEST_F(frame, live_objects_keep_the_library_loaded)
{
    EXPECT_EQ(can_unload_now(), S_OK);
    auto range = create_instance<ITimeRange>(CLSID_TimeRange);
    auto persist = range.query<IPersistXML>();
    EXPECT_EQ(can_unload_now(), S_FALSE);
    range.reset();
    // The count follows objects, not interface pointers, so one remaining interface keeps it above
    // zero.
    EXPECT_EQ(can_unload_now(), S_FALSE) << "another interface of the object is still held";
    persist.reset();
    EXPECT_EQ(can_unload_now(), S_OK);
}

TEST_F(frame, every_interface_of_an_object_reaches_the_same_object)
{
    auto range = create_instance<ITimeRange>(CLSID_TimeRange);
    auto unknown = range.query<IUnknown>();
    for (const IID* iid : { &IDispatch::iid, &ITimeRange::iid, &IPersist::iid, &IPersistXML::iid,
                            &IProvideClassInfo::iid, &ISupportErrorInfo::iid }) {
        com_ptr<IUnknown> asked;
        ASSERT_EQ(range->QueryInterface(*iid, asked.put_void()), S_OK) << guid_to_string(*iid);
        // Every interface answers IUnknown with the same pointer as the object, which is how COM
        // identity is compared.
        EXPECT_EQ(asked.query<IUnknown>(), unknown);
    }
    com_ptr<IUnknown> missing;
    EXPECT_EQ(range->QueryInterface(IPersistFile::iid, missing.put_void()), E_NOINTERFACE);

    auto support = range.query<ISupportErrorInfo>();
    // InterfaceSupportsErrorInfo returns S_OK even for an interface the object does not implement.
    EXPECT_EQ(support->InterfaceSupportsErrorInfo(IPersistFile::iid), S_OK);
}

TEST_F(frame, dispatch_without_the_type_library_is_not_implemented)
{
    auto range = create_instance<ITimeRange>(CLSID_TimeRange);
    UINT count = 0;
    // One type info is reported, but the calls that need it return E_NOTIMPL because no type
    // library is registered.
    EXPECT_EQ(range->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    com_ptr<ITypeInfo> info;
    EXPECT_EQ(range->GetTypeInfo(0, 0, info.put()), E_NOTIMPL);
    std::u16string name = u"calculate";
    LPOLESTR names[] = { name.data() };
    DISPID id = 0;
    EXPECT_EQ(range->GetIDsOfNames(GUID_NULL, names, 1, 0, &id), E_NOTIMPL);
    DISPPARAMS none {};
    EXPECT_EQ(range->Invoke(1, GUID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), E_NOTIMPL);
    // Slots called directly still work.
    EXPECT_EQ(range->put_id(trAll), S_OK);
    EXPECT_EQ(range->calculate(), S_OK);

    auto class_info = range.query<IProvideClassInfo>();
    // GetClassInfo reports TYPE_E_LIBNOTREGISTERED, or E_POINTER for a null out pointer.
    EXPECT_EQ(class_info->GetClassInfo(info.put()), TYPE_E_LIBNOTREGISTERED);
    EXPECT_EQ(class_info->GetClassInfo(nullptr), E_POINTER);
}

TEST_F(frame, a_class_that_is_not_registered_cannot_be_created)
{
    auto unregister = entry_point<DllRegisterServer_fn>("DllUnregisterServer");
    // After unregistering, creation fails with REGDB_E_CLASSNOTREG, so creation depends on the
    // registry store.
    ASSERT_EQ(unregister(), S_OK);
    com_ptr<ITimeRange> range;
    EXPECT_EQ(CoCreateInstance(CLSID_TimeRange, nullptr, CLSCTX_ALL, ITimeRange::iid, range.put_void()),
              REGDB_E_CLASSNOTREG);
}

} // namespace

namespace {

// A store the user may not write: registration fails at its first entry, removes whatever it
// wrote, reports the general failure and puts the system's text on the trace channel.
TEST_F(frame, registration_that_cannot_write_fails_and_leaves_nothing)
{
    auto unregister = entry_point<DllRegisterServer_fn>("DllUnregisterServer");
    auto register_server = entry_point<DllRegisterServer_fn>("DllRegisterServer");
    ASSERT_EQ(unregister(), S_OK);
    auto folder = registry.path().parent_path();
    auto trace_file = folder / "trace.txt";
    // The store is made read-only while its folder stays writable, so registration cannot write
    // but the trace file can still be created.
    ASSERT_EQ(chmod(registry.path().c_str(), 0444), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);

    // Registration runs inside in_unprivileged_child, and its return code comes back as the
    // vector's only entry.
    auto codes = in_unprivileged_child([&] {
        setenv("BRIMVALE_DEBUG", trace_file.c_str(), 1);
        return std::vector<std::int32_t> { register_server() };
    });
    // Modes are restored before any expectation so a failure does not leave the store unwritable
    // for the fixture.
    ASSERT_EQ(chmod(registry.path().c_str(), 0644), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    EXPECT_EQ(codes, std::vector<std::int32_t> { E_FAIL });
    for (auto const& row : classes)
        EXPECT_FALSE(classes_root_key_exists(class_key(*row.clsid))) << row.name;
    std::ifstream trace(trace_file);
    std::string text((std::istreambuf_iterator<char>(trace)), std::istreambuf_iterator<char>());
    // The trace holds the error code line followed by the system's message for it.
    EXPECT_EQ(text, "win32 error 5\nAccess is denied.\n");
}

} // namespace
