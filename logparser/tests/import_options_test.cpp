// The import options class through the runtime: its identity, its element, its errors, and a
// profile that keeps it in a profiles file.
#include <fstream>

#include "platform/registry_key.h"
#include "platform/variant.h"
#include "reportcfg/ipersistxml.h"
#include "support/parser_fixture.h"

namespace {

// Builds a fresh document holding one empty ImportOptions element, has the options save themselves
// into it through IPersistXML, and returns that element's XML as UTF-8 so tests can compare whole
// elements as strings.
std::string saved_element(IImportOptions* options)
{
    xml::document_t document;
    auto element = document.create_element(u"ImportOptions");
    document.append_child(element);
    com_ptr<IPersistXML> persist;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function returning a value; a
    // failed query is reported but the save below still runs.
    EXPECT_EQ(options->QueryInterface(IPersistXML::iid, persist.put_void()), S_OK);
    EXPECT_EQ(persist->save(&element), S_OK);
    return to_utf8(element.xml());
}

TEST_F(parser_test, import_options_keep_their_element)
{
    auto options = make_import_options("<ImportOptions Format=\"w3c\" TopCount=\"7\"><LogFile Path=\"a.log\"/><LogFile "
                                       "Path=\"/var/log/*.log\"/></ImportOptions>");
    EXPECT_EQ(saved_element(options.get()),
        "<ImportOptions Format=\"w3c\" TopCount=\"7\"><LogFile Path=\"a.log\"/><LogFile "
        "Path=\"/var/log/*.log\"/></ImportOptions>");
    // Besides its element, the options object reports its class identifier and the tag name it
    // persists under.
    auto persist = options.query<IPersistXML>();
    CLSID clsid {};
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_ImportOptions);
    bstr_t tag;
    EXPECT_EQ(persist->GetTagName(tag.put()), S_OK);
    EXPECT_EQ(tag.view(), u"ImportOptions");
    // The period and the fixed bounds come back as they were written.
    const std::string narrowed = "<ImportOptions Format=\"auto\" TopCount=\"20\" Period=\"previous-month\" "
                                 "From=\"2024-06-01T00:00:00+02:00\" To=\"2024-06-30T23:59:59.5Z\"/>";
    // The fractional second and both offset forms, Z and +02:00, must survive a load and save
    // unchanged.
    EXPECT_EQ(saved_element(make_import_options(narrowed).get()), narrowed);
    // The longest top list allowed.
    EXPECT_EQ(saved_element(make_import_options("<ImportOptions TopCount=\"10000\"/>").get()),
        "<ImportOptions Format=\"auto\" TopCount=\"10000\"/>");
    // Defaults for what the element leaves out.
    EXPECT_EQ(saved_element(make_import_options("<ImportOptions/>").get()),
        "<ImportOptions Format=\"auto\" TopCount=\"20\"/>");
}

TEST_F(parser_test, import_options_refuse_bad_elements_and_stay_as_they_were)
{
    auto options
        = make_import_options("<ImportOptions Format=\"common\" TopCount=\"3\"><LogFile Path=\"x\"/></ImportOptions>");
    // The saved element before any bad load, so each refused case can be checked to leave every
    // attribute and LogFile as it was.
    std::string before = saved_element(options.get());
    struct bad_case {
        const char* element;
        const char* description;
    };
    const bad_case cases[] = {
        { "<ImportOptions Format=\"xml\"/>", "unknown log format: xml" },
        { "<ImportOptions Format=\"Combined\"/>", "unknown log format: Combined" },
        { "<ImportOptions TopCount=\"0\"/>", "not a valid top count: 0" },
        { "<ImportOptions TopCount=\"ten\"/>", "not a valid top count: ten" },
        { "<ImportOptions TopCount=\"-5\"/>", "not a valid top count: -5" },
        // Top lists of millions of rows cost minutes and gigabytes for data the report program
        // cannot load.
        { "<ImportOptions TopCount=\"10001\"/>", "the top count 10001 is above the limit of 10000" },
        { "<ImportOptions TopCount=\"2147483647\"/>", "the top count 2147483647 is above the limit of 10000" },
        { "<ImportOptions TopCount=\"99999999999\"/>", "the top count 99999999999 is above the limit of 10000" },
        { "<ImportOptions><LogFile/></ImportOptions>", "a LogFile element names no path" },
        { "<ImportOptions Period=\"last-month\"/>",
            "unknown period: last-month (yesterday, previous-week or previous-month)" },
        { "<ImportOptions From=\"2024-06-01\"/>",
            "not a date-time with an offset (such as 2024-06-01T00:00:00+02:00): 2024-06-01" },
        { "<ImportOptions To=\"2024-06-01T00:00:00\"/>",
            "not a date-time with an offset (such as 2024-06-01T00:00:00+02:00): 2024-06-01T00:00:00" },
        // 23:00 at +02:00 is 21:00 UTC, before the From.
        { "<ImportOptions From=\"2024-06-01T22:00:00Z\" To=\"2024-06-01T23:00:00+02:00\"/>",
            "the From 2024-06-01T22:00:00Z lies after the To 2024-06-01T23:00:00+02:00" },
    };
    auto persist = options.query<IPersistXML>();
    for (auto const& c : cases) {
        xml::document_t document;
        // ASSERT stops the test if a case is not well-formed XML, since the load below would then
        // test nothing.
        ASSERT_TRUE(document.load_xml(std::string(c.element)));
        auto element = document.document_element();
        // Every bad element is refused with E_INVALIDARG, not with a partial load.
        EXPECT_EQ(persist->load(&*element), E_INVALIDARG) << c.element;
        // Each refusal must leave an error record; its description is the user-facing message and
        // its source names the failing method.
        auto record = take_error_info();
        ASSERT_TRUE(record) << c.element;
        EXPECT_EQ(to_utf8(record->description), c.description);
        EXPECT_EQ(to_utf8(record->source), "ImportOptions.load");
        EXPECT_EQ(saved_element(options.get()), before) << c.element;
    }
    // A null element gets E_POINTER, a different failure from a malformed one.
    EXPECT_EQ(persist->load(nullptr), E_POINTER);
}

TEST_F(parser_test, a_profiles_file_keeps_the_import_options)
{
    // Gives the fixture's profile one log path, the combined format and a top count of 12, so the
    // saved file has a known element to search for.
    set_import_options(profile.get(), { "logs/site.log" }, "combined", 12);
    auto file = profiles.query<IPersistFile>();
    std::string path = (folder / "Weekly.quorvik").string();
    // error_description() is streamed only if the save fails, to show the reason.
    ASSERT_EQ(file->Save(to_utf16(path).c_str(), FALSE), S_OK) << error_description();
    std::ifstream saved(path);
    // Reads the whole saved file so the import options element can be searched for as plain text.
    std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    EXPECT_NE(
        text.find(
            "<ImportOptions Format=\"combined\" TopCount=\"12\"><LogFile Path=\"logs/site.log\"/></ImportOptions>"),
        std::string::npos)
        << text;

    // Loading validates against Profiles.xsd and creates the import options by class identifier.
    auto loaded = create_instance<IProfiles>(CLSID_Profiles);
    // A new profiles object loads the written file.
    ASSERT_EQ(loaded.query<IPersistFile>()->Load(to_utf16(path).c_str(), 0), S_OK) << error_description();
    com_ptr<IProfile> weekly;
    variant_t weekly_name(u"Weekly");
    // The profile saved above is looked up by the name Weekly, passed as a variant.
    ASSERT_EQ(loaded->item(weekly_name.get(), weekly.put()), S_OK);
    com_ptr<IImportOptions> options;
    ASSERT_EQ(weekly->get_import_options(options.put()), S_OK);
    ASSERT_TRUE(options);
    // The reloaded options must save to the same element text that was written into the file.
    EXPECT_EQ(saved_element(options.get()),
        "<ImportOptions Format=\"combined\" TopCount=\"12\"><LogFile Path=\"logs/site.log\"/></ImportOptions>");
}

TEST_F(parser_test, the_parser_is_registered_and_offers_only_its_event_point)
{
    std::string key = "CLSID\\{C079CF44-3B8A-462A-BF94-FBF36DA1589B}\\InprocServer32";
    auto server = registry_key_t::open(HKEY_CLASSES_ROOT, key);
    // The key's default value, under the empty name, holds the path of the library that serves the
    // parser class.
    EXPECT_TRUE(server.read_string("").ends_with("/liblogparser.so"));
    EXPECT_EQ(server.read_string("ThreadingModel"), "Apartment");

    auto parser = create_instance<IParser>(CLSID_LogParser);
    auto container = parser.query<IConnectionPointContainer>();
    ASSERT_TRUE(container);
    com_ptr<IConnectionPoint> point;
    // Asking for the parser's own interface as an event interface fails: the container offers only
    // DParserEvents.
    EXPECT_EQ(container->FindConnectionPoint(IParser::iid, point.put()), CONNECT_E_NOCONNECTION);
    ASSERT_EQ(container->FindConnectionPoint(DIID_DParserEvents, point.put()), S_OK);
    IID iid {};
    EXPECT_EQ(point->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, DIID_DParserEvents);
    // A sink must answer the event interface.
    DWORD cookie = 7;
    auto not_a_sink = create_instance<IImportOptions>(CLSID_ImportOptions);
    // Advise refuses an object that does not answer the event interface, and leaves no connection
    // behind.
    EXPECT_EQ(point->Advise(not_a_sink.get(), &cookie), CONNECT_E_CANNOTCONNECT);
    // An unknown cookie is refused rather than ignored.
    EXPECT_EQ(point->Unadvise(12345), CONNECT_E_NOCONNECTION);
    event_recorder recorder;
    ASSERT_EQ(point->Advise(&recorder, &cookie), S_OK);
    // Advising keeps exactly one reference to the sink.
    EXPECT_EQ(recorder.references, 1u);
    com_ptr<IEnumConnections> connections;
    ASSERT_EQ(point->EnumConnections(connections.put()), S_OK);
    CONNECTDATA data {};
    ULONG fetched = 0;
    ASSERT_EQ(connections->Next(1, &data, &fetched), S_OK);
    EXPECT_EQ(data.dwCookie, cookie);
    // The temporary com_ptr adopts that reference and releases it at the end of the statement, so
    // only the connection point and the enumerator could still hold the recorder.
    com_ptr<IUnknown>::adopt(data.pUnk); // the enumerator handed it out counted
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    connections.reset();
    // Zero here shows that neither Unadvise nor the released enumerator leaves a reference on the
    // sink.
    EXPECT_EQ(recorder.references, 0u);

    // Parse through dispatch, as a script would call it.
    LPOLESTR name = const_cast<LPOLESTR>(u"Parse");
    DISPID id = 0;
    // The script name Parse must map to dispatch id 1.
    ASSERT_EQ(parser->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, 1);
    // An empty report path makes Parse fail early, before any log is read.
    ASSERT_EQ(profile->put_report(bstr_t(u"").get()), S_OK);
    variant_t argument(static_cast<IDispatch*>(profile.get()));
    VARIANT raw = argument.get();
    // One positional argument, the profile as IDispatch, and no named arguments.
    DISPPARAMS params { &raw, nullptr, 1, 0 };
    // With no result, exception info or argument-error slot, the failure shows only as E_FAIL plus
    // the error description checked next.
    EXPECT_EQ(parser->Invoke(id, GUID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr), E_FAIL);
    EXPECT_EQ(error_description(), "the profile names no report file");
}

} // namespace
