/*
 * Helpers for the parser tests. event_recorder is a dispatch sink: it records each event call with
 * its arguments as text and can refuse chosen ones. parser_test makes a temporary folder with a
 * private XDG_RUNTIME_DIR, points the root directory value at the source tree and makes a "Weekly"
 * profile reporting to report.xml. Its destructor undoes these steps. A test typically calls
 * set_import_options, then parse, then load_data, and reads the result with rows or summary.
 */
#include "support/parser_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "common/utf.h"
#include "platform/registry_key.h"
#include "platform/variant.h"
#include "reportcfg/ipersistxml.h"

namespace fs = std::filesystem;

// Each of the three accepted ids gets the same IDispatch pointer with a reference added; any other
// id leaves *out null and answers E_NOINTERFACE.
HRESULT event_recorder::QueryInterface(REFIID iid, void** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (iid != IUnknown::iid && iid != IDispatch::iid && iid != DIID_DParserEvents)
        return E_NOINTERFACE;
    AddRef();
    *out = static_cast<IDispatch*>(this);
    return S_OK;
}

// The sink offers no type information, so events reach it only through Invoke by dispatch id.
HRESULT event_recorder::GetTypeInfoCount(UINT* count) noexcept
{
    *count = 0;
    return S_OK;
}

HRESULT event_recorder::Invoke(
    DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) noexcept
{
    recorded_event event { id, {} };
    EXPECT_EQ(flags, DISPATCH_METHOD);
    // Arguments arrive last first.
    for (UINT i = params->cArgs; i-- > 0;) {
        const VARIANT& argument = params->rgvarg[i];
        // An empty BSTR view gives an empty string without conversion; an argument of any other
        // type fails the test and is left out, so the event keeps fewer arguments.
        if (argument.vt == VT_BSTR)
            event.arguments.push_back(
                bstr_t::view_of(argument.bstrVal).empty() ? std::string() : to_utf8(bstr_t::view_of(argument.bstrVal)));
        else if (argument.vt == VT_I4)
            event.arguments.push_back(std::to_string(argument.lVal));
        else
            ADD_FAILURE() << "event " << id << " has an argument of type " << argument.vt;
    }
    // The event is stored before refuse is asked, so a refused event still appears in events;
    // refusing sets the thread's error information and answers E_FAIL.
    events.push_back(event);
    if (refuse && refuse(event)) {
        set_error_info({ u"cancelled by user", u"", GUID_NULL, u"", 0 });
        return E_FAIL;
    }
    return S_OK;
}

// The first argument of each event with this id, in arrival order; events without arguments are
// skipped.
std::vector<std::string> event_recorder::texts(DISPID id) const
{
    std::vector<std::string> found;
    for (auto const& event : events)
        if (event.id == id && !event.arguments.empty())
            found.push_back(event.arguments[0]);
    return found;
}

parser_test::parser_test()
{
    CoInitialize(nullptr);
    // mkdtemp writes the unique name into the array itself, so the template must be a writable
    // array, not a literal.
    char pattern[] = "/tmp/logparser-test-XXXXXX";
    folder = mkdtemp(pattern);
    report_path = folder / "report.xml";
    // The scratch folder of the run lies in the test's own folder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
        previous_runtime_dir = runtime;
        had_runtime_dir = true;
    }
    fs::create_directory(folder / "runtime");
    // Replace leaves only the owner's read, write and search rights on the runtime folder.
    fs::permissions(folder / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", (folder / "runtime").c_str(), 1);
    scratch = folder / "runtime" / "quorvik.tmp";

    // The registry member is built before this body runs, so the value goes into the test's own
    // store.
    registry_key_t::create(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer")
        .write_string("RootDirectory", source_path("root").string());

    profiles = create_instance<IProfiles>(CLSID_Profiles);
    EXPECT_EQ(profiles->add(bstr_t(u"Weekly").get(), profile.put()), S_OK);
    EXPECT_EQ(profile->put_report(bstr_t(to_utf16(report_path.string())).get()), S_OK);
}

parser_test::~parser_test()
{
    // The profile objects are released before CoUninitialize at the end.
    profile.reset();
    profiles.reset();
    if (had_runtime_dir)
        setenv("XDG_RUNTIME_DIR", previous_runtime_dir.c_str(), 1);
    else
        unsetenv("XDG_RUNTIME_DIR");
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(folder, error);
    CoUninitialize();
}

com_ptr<IImportOptions> parser_test::make_import_options(const std::string& element_xml)
{
    auto options = create_instance<IImportOptions>(CLSID_ImportOptions);
    xml::document_t document;
    EXPECT_TRUE(document.load_xml(element_xml)) << element_xml;
    auto element = document.document_element();
    auto persist = options.query<IPersistXML>();
    EXPECT_TRUE(persist);
    // Loading is skipped when the query or the XML failed; the options are returned anyway, and
    // the test has already failed.
    if (persist && element) {
        EXPECT_EQ(persist->load(&*element), S_OK) << element_xml;
    }
    return options;
}

void parser_test::set_import_options(
    IProfile* target, const std::vector<std::string>& log_files, const std::string& format, int top_count)
{
    xml::document_t document;
    auto element = document.create_element(u"ImportOptions");
    document.append_child(element);
    element.set_attribute(u"Format", to_utf16(format));
    element.set_attribute(u"TopCount", to_utf16(std::to_string(top_count)));
    for (auto const& file : log_files) {
        auto child = document.create_element(u"LogFile");
        child.set_attribute(u"Path", to_utf16(file));
        element.append_child(child);
    }
    // The element is serialised and read back, so the options pass through their own IPersistXML
    // loading.
    auto options = make_import_options(to_utf8(element.xml()));
    EXPECT_EQ(target->put_import_options(options.get()), S_OK);
}

HRESULT parser_test::parse(event_recorder& recorder, IProfile* target)
{
    auto parser = create_instance<IParser>(CLSID_LogParser);
    if (!parser)
        return E_FAIL;
    auto container = parser.query<IConnectionPointContainer>();
    com_ptr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(DIID_DParserEvents, point.put()), S_OK);
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(&recorder, &cookie), S_OK);
    // A null target parses the fixture's profile; Unadvise runs whatever Parse returned.
    HRESULT hr = parser->Parse(target ? target : profile.get());
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
    return hr;
}

xml::document_t parser_test::load_data()
{
    xml::schema_cache_t schemas;
    schemas.add(u"", source_path("root/ReportData.xsd").string());
    xml::document_t data;
    data.set_schemas(schemas);
    EXPECT_TRUE(data.load(report_path.string())) << to_utf8(data.parse_error().description());
    // Every row has one cell per column: the schema cannot say so.
    for (auto const& table : data.get_elements_by_tag_name(u"Table")) {
        // Each row is compared with the number of Column elements met before it in the same table.
        std::size_t columns = 0;
        for (auto const& child : table.child_elements()) {
            if (child.tag_name() == u"Column")
                ++columns;
            else
                EXPECT_EQ(child.child_elements().size(), columns) << to_utf8(child.xml());
        }
    }
    return data;
}

fs::path parser_test::write_log(const std::string& name, const std::vector<std::string>& lines)
{
    fs::path path = folder / name;
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary);
    for (auto const& line : lines)
        file << line << '\n';
    return path;
}

std::vector<std::vector<std::string>> parser_test::rows(const xml::document_t& data, const std::string& section)
{
    std::vector<std::vector<std::string>> found;
    for (auto const& element : data.get_elements_by_tag_name(u"Section")) {
        // Rows of every section with this Id are appended, found at any depth below it.
        if (element.get_attribute(u"Id") != to_utf16(section))
            continue;
        for (auto const& row : element.get_elements_by_tag_name(u"Row")) {
            std::vector<std::string> cells;
            for (auto const& cell : row.child_elements())
                cells.push_back(to_utf8(cell.text()));
            found.push_back(cells);
        }
    }
    return found;
}

std::string parser_test::summary(const xml::document_t& data, const char16_t* attribute)
{
    auto element = data.document_element()->select_single_node(u"Summary");
    EXPECT_TRUE(element.has_value());
    // A missing attribute reads "<missing>"; a missing Summary fails the test and gives an empty
    // string.
    return element ? to_utf8(element->get_attribute(attribute).value_or(u"<missing>")) : std::string();
}

std::string error_description()
{
    auto record = take_error_info();
    // Without an error record, a placeholder text is returned instead.
    return record ? to_utf8(record->description) : std::string("<no error information>");
}

std::string combined_line(const std::string& host, const std::string& time, const std::string& request, int status,
    const std::string& bytes, const std::string& agent, const std::string& referrer)
{
    // The referrer is written before the agent, though the parameters list them the other way;
    // with host "h", time "t", request "GET / HTTP/1.0", status 200 and bytes "512" the line is h
    // - - [t] "GET / HTTP/1.0" 200 512 "-" followed by the quoted agent.
    return host + " - - [" + time + "] \"" + request + "\" " + std::to_string(status) + " " + bytes + " \"" + referrer
        + "\" \"" + agent + "\"";
}
