// What an outside client sees: the library registered by the registration tool, a TimeRange made
// from nothing but its class identifier, and error information from a failing call.
#include <sys/wait.h>

#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/registry_key.h"
#include "platform/xml.h"
#include "reportcfg/ipersistxml.h"
#include "reportcfg/itimerange.h"
#include "support/component_fixture.h"

namespace {

TEST(client, creates_a_time_range_after_the_registration_tool_registered_the_library)
{
    temp_registry store;   // empty: nothing registered yet
    CoInitialize(nullptr);
    com_ptr<ITimeRange> range;
    // Creation must fail with class-not-registered before the tool runs, so the later success
    // shows that the tool did the registering.
    EXPECT_EQ(CoCreateInstance(CLSID_TimeRange, nullptr, CLSCTX_ALL, ITimeRange::iid, range.put_void()),
              REGDB_E_CLASSNOTREG);

    auto tool = build_library("").parent_path().parent_path() / "bin" / "brimsvr";
    // Both paths are single-quoted for the shell so that spaces survive. Output is discarded, and
    // only the exit status is checked.
    std::string command = "'" + tool.string() + "' '" + build_library("libreportcfg.so").string() + "' >/dev/null";
    int status = std::system(command.c_str());
    // system returns a wait status, hence WIFEXITED and WEXITSTATUS rather than a plain comparison
    // with zero.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

    ASSERT_EQ(CoCreateInstance(CLSID_TimeRange, nullptr, CLSCTX_ALL, ITimeRange::iid, range.put_void()), S_OK);
    ASSERT_EQ(range->put_id(trLastMonth), S_OK);
    ASSERT_EQ(range->calculate(), S_OK);

    xml::document_t document;
    ASSERT_TRUE(document.load_xml(std::u16string_view(u"<TimeRange Id=\"never\"/>")));
    auto element = *document.document_element();
    // An unknown Id makes load fail, and the failing call leaves error information for this
    // thread.
    EXPECT_EQ(range.query<IPersistXML>()->load(&element), E_FAIL);
    com_ptr<IErrorInfo> info;
    // GetErrorInfo takes the record away, so it has to come right after the failing call.
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    bstr_t description, source;
    info->GetDescription(description.put());
    info->GetSource(source.put());
    EXPECT_EQ(description.view(), u"unknown id");
    EXPECT_EQ(source.view(), u"TimeRange.load");
    // Both interfaces are released before CoUninitialize, so none outlives the runtime.
    range.reset();
    info.reset();
    CoUninitialize();
}

HRESULT create_time_range()
{
    com_ptr<ITimeRange> range;
    return CoCreateInstance(CLSID_TimeRange, nullptr, CLSCTX_ALL, ITimeRange::iid, range.put_void());
}

// The runtime remembers where classes are registered; every kind of change to the store must
// still reach the next creation: another process, another connection in this process, this
// thread's own write, and a new store file at the same path.
TEST(client, creation_sees_every_change_to_the_registration_at_once)
{
    temp_registry store { "libreportcfg.so" };
    CoInitialize(nullptr);
    ASSERT_EQ(create_time_range(), S_OK);
    ASSERT_EQ(create_time_range(), S_OK); // now remembered

    auto tool = build_library("").parent_path().parent_path() / "bin" / "brimsvr";
    std::string command
        = "'" + tool.string() + "' -u '" + build_library("libreportcfg.so").string() + "' >/dev/null";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    EXPECT_EQ(create_time_range(), REGDB_E_CLASSNOTREG) << "unregistered by another process";

    // The library is loaded into this process so that its registration exports can be called
    // directly.
    void* library = dlopen(build_library("libreportcfg.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr);
    auto register_server = reinterpret_cast<DllRegisterServer_fn>(dlsym(library, "DllRegisterServer"));
    auto unregister_server = reinterpret_cast<DllRegisterServer_fn>(dlsym(library, "DllUnregisterServer"));
    ASSERT_TRUE(register_server && unregister_server);
    HRESULT registered = E_FAIL;
    // Registration runs on a separate thread, so the write reaches the store through another
    // connection than this thread's.
    std::thread([&] { registered = register_server(); }).join();
    ASSERT_EQ(registered, S_OK);
    EXPECT_EQ(create_time_range(), S_OK) << "registered through another connection";

    ASSERT_EQ(unregister_server(), S_OK);
    EXPECT_EQ(create_time_range(), REGDB_E_CLASSNOTREG) << "unregistered by this thread";

    ASSERT_EQ(register_server(), S_OK);
    ASSERT_EQ(create_time_range(), S_OK);
    // Removing the store file and then creating a key makes a fresh store at the same path, which
    // must not be mistaken for the remembered one.
    std::filesystem::remove(store.path());
    registry_key_t::create(HKEY_CLASSES_ROOT, "CLSID");
    EXPECT_EQ(create_time_range(), REGDB_E_CLASSNOTREG) << "a new store at the same path";
    ASSERT_EQ(register_server(), S_OK);
    ASSERT_EQ(create_time_range(), S_OK);
    std::filesystem::remove(store.path());
    EXPECT_EQ(create_time_range(), REGDB_E_CLASSNOTREG) << "store removed";
    dlclose(library);
    CoUninitialize();
}

} // namespace
