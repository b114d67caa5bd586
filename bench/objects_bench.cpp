// Creating objects through the runtime, reading the registry store, and loading a profiles file
// of 1,000 profiles, each against the same work done directly in the same run.
#include <dlfcn.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "bench_timing.h"
#include "platform/bstr.h"
#include "platform/com.h"
#include "platform/com_ptr.h"
#include "platform/registry.h"
#include "platform/registry_key.h"
#include "platform/typeinfo.h"
#include "reportcfg/classes.h"
#include "reportcfg/iexportoptions.h"
#include "reportcfg/iformatoptions.h"
#include "reportcfg/iprofiles.h"
#include "reportcfg/itimerange.h"

namespace {

namespace fs = std::filesystem;

// The folder that the schema, the type library and the root folder written to the registry are
// read from. It is fixed when the benchmark is built.
const fs::path source_dir = BENCH_SOURCE_DIR;

// Every check in this file ends the whole benchmark here with exit status 1, naming the step that
// failed, instead of reporting a partial figure.
void fail(const char* what)
{
    std::fprintf(stderr, "bench_objects: %s failed\n", what);
    std::exit(1);
}

// A file that cannot be opened yields an empty string.
std::string read_file(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// Returns the first profile element with its closing tag. end + 10 steps past the ten characters
// of "</Profile>", so with start 100 and end 300 it takes 210 characters. If either tag is missing
// it gives "?"; a search from npos also returns npos.
std::string first_profile(const std::string& text)
{
    auto const start = text.find("<Profile ");
    auto const end = text.find("</Profile>", start);
    return start == std::string::npos || end == std::string::npos ? "?" : text.substr(start, end + 10 - start);
}

// A store of its own with the configuration component registered and the root directory set.
fs::path make_store(const fs::path& folder)
{
    auto const store = folder / "registry.db";
    // This is set before the library is loaded and registered, so that the registration below
    // writes into the store in this run's own folder.
    setenv("BRIMVALE_REGISTRY", store.c_str(), 1);
    auto const library = fs::path(BENCH_BUILD_DIR) / "lib" / "libreportcfg.so";
    // RTLD_NOW resolves every symbol at load, so a library that cannot be linked fails here and
    // not on a later call.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        fail("loading libreportcfg.so");
    auto reg = reinterpret_cast<DllRegisterServer_fn>(dlsym(handle, "DllRegisterServer"));
    if (!reg || reg() != S_OK)
        fail("registering libreportcfg.so");
    // This is the value that bench_registry_read fetches.
    registry_key_t::create(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer")
        .write_string("RootDirectory", (source_dir / "root").string());
    return store;
}

void bench_creation()
{
    auto create = [] {
        com_ptr<IUnknown> object;
        if (CoCreateInstance(CLSID_TimeRange, nullptr, CLSCTX_ALL, IUnknown::iid, object.put_void()) != S_OK)
            fail("CoCreateInstance");
    };
    // The class object is fetched once, outside the timing. The reference therefore measures
    // creation alone, and the gap to CoCreateInstance is the runtime's lookup on each call.
    com_ptr<IClassFactory> factory;
    if (CoGetClassObject(CLSID_TimeRange, CLSCTX_ALL, nullptr, IClassFactory::iid, factory.put_void()) != S_OK)
        fail("CoGetClassObject");
    auto factory_create = [&] {
        com_ptr<IUnknown> object;
        if (factory->CreateInstance(nullptr, IUnknown::iid, object.put_void()) != S_OK)
            fail("CreateInstance");
    };
    double const now = bench::median_us(5, 20000, create);
    double const reference = bench::median_us(5, 20000, factory_create);
    // No goal: a whole report creates a few dozen objects, microseconds each, invisible beside
    // reading the log. The figure stays, so that a change of the runtime's creation path shows.
    bench::report("CoCreateInstance (TimeRange)", now, "IClassFactory::CreateInstance", reference, "none");
}

void bench_registry_read(const fs::path& store)
{
    char root[4096];
    auto read = [&] {
        // The size is reset on each call because RegGetValueA writes the length it stored back
        // into it. Left at the last value, a longer value would no longer fit.
        DWORD size = sizeof root;
        if (RegGetValueA(
                HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer", "RootDirectory", RRF_RT_REG_SZ, nullptr, root, &size)
            != ERROR_SUCCESS)
            fail("RegGetValueA");
    };
    // The same value through a connection opened once, the best a reader of the file can do.
    sqlite3* db = nullptr;
    sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* select = nullptr;
    // The statement is prepared once, outside the timing. It joins a key to its child by parent id
    // and picks the named value of that child.
    sqlite3_prepare_v2(db,
        "SELECT v.data FROM registry_key a JOIN registry_key b ON b.parent = a.id "
        "JOIN registry_value v ON v.key = b.id WHERE a.parent = 3 AND a.name = 'Software' "
        "AND b.name = 'Brimvale Analyzer' AND v.name = 'RootDirectory'",
        -1, &select, nullptr);
    auto kept_select = [&] {
        if (sqlite3_step(select) != SQLITE_ROW)
            fail("select");
        // This rewinds the statement so the next step runs the query again. Without it the next
        // step would yield no row and the benchmark would stop.
        sqlite3_reset(select);
    };
    double const now = bench::median_us(5, 5000, read);
    double const reference = bench::median_us(5, 5000, kept_select);
    // sqlite3_close refuses a connection that still has unfinalised statements.
    sqlite3_finalize(select);
    sqlite3_close(db);
    bench::report("RegGetValueA", now, "SQLite select, kept connection", reference, "small multiple");
}

void bench_profiles_load(const fs::path& folder)
{
    auto const file = folder / "profiles.xml";
    {
        // The enclosing scope releases the collection and its 1,000 profiles before any load is
        // timed.
        com_ptr<IProfiles> profiles;
        if (CoCreateInstance(CLSID_Profiles, nullptr, CLSCTX_ALL, IProfiles::iid, profiles.put_void()) != S_OK)
            fail("creating Profiles");
        for (int index = 0; index < 1000; ++index) {
            com_ptr<IProfile> profile;
            auto name = u"Profile " + std::u16string(std::to_string(index).begin(), std::to_string(index).end());
            bstr_t name_text(name);
            if (profiles->add(name_text.get(), profile.put()) != S_OK)
                fail("adding a profile");
            // Each with a time range and export options with format options, as a user's are.
            com_ptr<ITimeRange> range;
            com_ptr<IExportOptions> options;
            com_ptr<IFormatOptions> format;
            if (CoCreateInstance(CLSID_TimeRange, nullptr, CLSCTX_ALL, ITimeRange::iid, range.put_void()) != S_OK
                || CoCreateInstance(CLSID_ExportOptions, nullptr, CLSCTX_ALL, IExportOptions::iid, options.put_void())
                    != S_OK
                || CoCreateInstance(
                       CLSID_HtmlFormatOptions, nullptr, CLSCTX_ALL, IFormatOptions::iid, format.put_void())
                    != S_OK
                || options->put_format_options(format.get()) != S_OK || profile->put_time_range(range.get()) != S_OK
                || profile->put_export_options(options.get()) != S_OK)
                fail("filling a profile");
        }
        // The save goes through the persistence interface of the same object. A null query result
        // ends the run, just like a failed save.
        auto persist = profiles.query<IPersistFile>();
        if (!persist || persist->Save(bstr_t(file.u16string()).get(), FALSE) != S_OK)
            fail("saving the profiles");
    }
    // One loader object takes every timed Load, and each call reads the whole file saved above.
    com_ptr<IPersistFile> loader;
    if (CoCreateInstance(CLSID_Profiles, nullptr, CLSCTX_ALL, IPersistFile::iid, loader.put_void()) != S_OK)
        fail("creating Profiles");
    bstr_t const file_name(file.u16string());
    auto load = [&] {
        if (loader->Load(file_name.get(), 0) != S_OK)
            fail("Profiles.Load");
    };
    // Read into memory first: the platform refuses libxml2's loading of files by name.
    auto const schema_text = read_file(source_dir / "root" / "Profiles.xsd");
    auto parse_and_validate = [&] {
        // The file is read and the schema compiled inside the loop, so each reference call starts
        // from the file and the schema text.
        auto const text = read_file(file);
        xmlSchemaParserCtxtPtr parser
            = xmlSchemaNewMemParserCtxt(schema_text.data(), static_cast<int>(schema_text.size()));
        xmlSchemaPtr schema = xmlSchemaParse(parser);
        xmlSchemaValidCtxtPtr validator = xmlSchemaNewValidCtxt(schema);
        xmlDocPtr document
            = xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET);
        // xmlSchemaValidateDoc gives 0 only for a valid document.
        if (!document || xmlSchemaValidateDoc(validator, document) != 0)
            fail("validating the profiles file");
        xmlFreeDoc(document);
        xmlSchemaFreeValidCtxt(validator);
        xmlSchemaFree(schema);
        xmlSchemaFreeParserCtxt(parser);
    };
    // There are few iterations per round because each call handles the whole 1,000-profile file.
    double const now = bench::median_us(5, 3, load);
    double const reference = bench::median_us(5, 3, parse_and_validate);
    bench::report("Profiles.Load, 1,000 profiles", now, "libxml2 parse + schema validation", reference, "<= 5");
    // This is printed after the timing, so reading the file for its size and first profile does
    // not count.
    std::printf("    (the profiles file: %ju bytes; one profile: %s)\n",
        static_cast<std::uintmax_t>(fs::file_size(file)), first_profile(read_file(file)).c_str());
}

void bench_invoke()
{
    com_ptr<ITypeLib> library;
    if (LoadTypeLib(bstr_t((source_dir / "root" / "QuorvikLib.tlb.txt").u16string()).get(), library.put()) != S_OK)
        fail("LoadTypeLib");
    com_ptr<ITypeInfo> info;
    // The type information of the time range interface, found by its interface id, drives Invoke
    // below.
    if (library->GetTypeInfoOfGuid(ITimeRange::iid, info.put()) != S_OK)
        fail("GetTypeInfoOfGuid");
    com_ptr<ITimeRange> range;
    if (CoCreateInstance(CLSID_TimeRange, nullptr, CLSCTX_ALL, ITimeRange::iid, range.put_void()) != S_OK)
        fail("creating TimeRange");
    // A property get takes no arguments, so every field of the parameters is zero.
    DISPPARAMS none {};
    auto invoke = [&] {
        VARIANT result;
        if (info->Invoke(range.get(), 1, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr) != S_OK)
            fail("Invoke");
    };
    auto direct = [&] {
        LONG id = 0;
        // Through a volatile pointer, so the call is made as a client would make it.
        ITimeRange* volatile target = range.get();
        if (target->get_id(&id) != S_OK)
            fail("get_id");
    };
    double const now = bench::median_us(5, 200000, invoke);
    double const reference = bench::median_us(5, 200000, direct);
    // No goal: a report's dispatch calls (the parser's events) are a few hundred, invisible beside
    // reading the log. The figure stays, so that a change of the dispatch path shows.
    bench::report("ITypeInfo::Invoke, property get", now, "direct call of get_id", reference, "none");
}

} // namespace

int main()
{
    // The process id in the name keeps runs that happen side by side from sharing a folder.
    auto const folder = fs::temp_directory_path() / ("brimvale-bench-" + std::to_string(getpid()));
    fs::create_directories(folder);
    auto const store = make_store(folder);
    // The runtime is initialised only after the store exists and the component is registered.
    // Every benchmark runs between this call and CoUninitialize.
    CoInitialize(nullptr);
    bench_creation();
    bench_registry_read(store);
    bench_profiles_load(folder);
    bench_invoke();
    CoUninitialize();
    // This line is reached only when every benchmark passed, because fail exits before it and
    // leaves the folder in place.
    fs::remove_all(folder);
}
