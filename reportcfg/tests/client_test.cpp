// What an outside client sees: the library registered by the registration tool, a TimeRange made
// from nothing but its class identifier, and error information from a failing call.
#include <sys/wait.h>

#include <cstdlib>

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
    EXPECT_EQ(CoCreateInstance(CLSID_TimeRange, nullptr, CLSCTX_ALL, ITimeRange::iid, range.put_void()),
              REGDB_E_CLASSNOTREG);

    auto tool = build_library("").parent_path().parent_path() / "bin" / "brimsvr";
    std::string command = "'" + tool.string() + "' '" + build_library("libreportcfg.so").string() + "' >/dev/null";
    int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;

    ASSERT_EQ(CoCreateInstance(CLSID_TimeRange, nullptr, CLSCTX_ALL, ITimeRange::iid, range.put_void()), S_OK);
    ASSERT_EQ(range->put_id(trLastMonth), S_OK);
    ASSERT_EQ(range->calculate(), S_OK);

    xml::document_t document;
    ASSERT_TRUE(document.load_xml(std::u16string_view(u"<TimeRange Id=\"never\"/>")));
    auto element = *document.document_element();
    EXPECT_EQ(range.query<IPersistXML>()->load(&element), E_FAIL);
    com_ptr<IErrorInfo> info;
    ASSERT_EQ(GetErrorInfo(0, info.put()), S_OK);
    bstr_t description, source;
    info->GetDescription(description.put());
    info->GetSource(source.put());
    EXPECT_EQ(description.view(), u"unknown id");
    EXPECT_EQ(source.view(), u"TimeRange.load");
    range.reset();
    info.reset();
    CoUninitialize();
}

} // namespace
