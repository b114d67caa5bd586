// logbench: how fast the log parser reads a large log, and how it compares with its peers.
//
//   logbench [--lines N] [--agents N] [--log FILE] [--keep] [--no-peers]
//
// Generates a combined-format log of N lines (1,000,000 by default; --log reads FILE instead)
// with --agents distinct user agents (2,000 by default),
// registers the configuration component and the parser in a registry store of its own, and
// times one whole Parse through the object runtime in a child process, whose peak resident
// memory it reports. Then it runs goaccess and webalizer on the same file when they are
// installed and prints the parser's speed as a ratio to each. --keep leaves the work folder
// (the log, the report data, the charts, the peers' reports) and prints where it is;
// --no-peers leaves the peers out (for profiling the parser alone). Beside the parse it times the
// classification of the log's distinct agents by the agent database (uap-core) and the robot
// list: the goal is 50 ms for 10,000 agents.
#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agents/agent_classifier.h"
#include "log_generator.h"
#include "logparser/logparser.h"
#include "peers.h"
#include "platform/bstr.h"
#include "platform/com_error.h"
#include "platform/com_ptr.h"
#include "platform/connection_point.h"
#include "platform/registry.h"
#include "platform/registry_key.h"
#include "platform/xml/document.h"
#include "reportcfg/classes.h"
#include "reportcfg/ipersistxml.h"
#include "reportcfg/iprofiles.h"

namespace fs = std::filesystem;

namespace {

constexpr double goal_lines_per_second = 1'000'000;
constexpr long goal_peak_kb = 64 * 1024;
constexpr double goal_classify_ms_per_10000 = 50;
constexpr const char* agent_database_path = "/usr/share/uap-core/regexes.yaml";

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "logbench: %s\n", what.c_str());
    std::exit(1);
}

void check_hr(HRESULT hr, const char* what)
{
    if (FAILED(hr)) {
        std::string reason;
        if (auto record = take_error_info())
            reason = ": " + to_utf8(record->description);
        fail(std::string(what) + " failed (" + std::to_string(hr) + ")" + reason);
    }
}

fs::path build_dir()
{
    const char* dir = std::getenv("BRIMVALE_BUILD_DIR");
    return dir ? dir : BRIMVALE_DEFAULT_BUILD_DIR;
}

fs::path source_dir()
{
    const char* dir = std::getenv("BRIMVALE_SOURCE_DIR");
    return dir ? dir : BRIMVALE_DEFAULT_SOURCE_DIR;
}

void register_library(const char* name)
{
    fs::path library = build_dir() / "lib" / name;
    void* handle = dlopen(library.c_str(), RTLD_NOW);
    if (!handle)
        fail(std::string("cannot load ") + library.string() + ": " + dlerror());
    auto entry = reinterpret_cast<HRESULT (*)()>(dlsym(handle, "DllRegisterServer"));
    if (!entry)
        fail("no DllRegisterServer in " + library.string());
    check_hr(entry(), name);
}

void set_root_directory()
{
    registry_key_t::create(HKEY_LOCAL_MACHINE, "Software\\Brimvale Analyzer")
        .write_string("RootDirectory", (source_dir() / "root").string());
}

// Notes when each task of the parse begins, to tell where the time goes.
class task_clock final : public IDispatch {
public:
    HRESULT QueryInterface(REFIID iid, void** out) noexcept override
    {
        if (iid != IUnknown::iid && iid != IDispatch::iid && iid != DIID_DParserEvents)
            return E_NOINTERFACE;
        *out = static_cast<IDispatch*>(this);
        return S_OK;
    }
    ULONG AddRef() noexcept override { return 1; }
    ULONG Release() noexcept override { return 1; }
    HRESULT GetTypeInfoCount(UINT* count) noexcept override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) noexcept override
    {
        if (id == DISPID_on_task)
            tasks.emplace_back(to_utf8(bstr_t::view_of(params->rgvarg[1].bstrVal)), std::chrono::steady_clock::now());
        return S_OK;
    }
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> tasks;
};

// One Parse of `log` into `report`, as the report program would run it; the seconds it took.
double timed_parse(const fs::path& log, const fs::path& report)
{
    CoInitialize(nullptr);
    com_ptr<IProfiles> profiles;
    check_hr(CoCreateInstance(CLSID_Profiles, nullptr, CLSCTX_ALL, IProfiles::iid, profiles.put_void()), "Profiles");
    com_ptr<IProfile> profile;
    check_hr(profiles->add(bstr_t(u"Benchmark").get(), profile.put()), "add");
    check_hr(profile->put_report(bstr_t(to_utf16(report.string())).get()), "put_report");
    com_ptr<IImportOptions> options;
    check_hr(CoCreateInstance(CLSID_ImportOptions, nullptr, CLSCTX_ALL, IImportOptions::iid, options.put_void()),
        "ImportOptions");
    xml::document_t document;
    auto element = document.create_element(u"ImportOptions");
    document.append_child(element);
    element.set_attribute(u"Format", u"combined");
    auto file = document.create_element(u"LogFile");
    file.set_attribute(u"Path", to_utf16(log.string()));
    element.append_child(file);
    check_hr(options.query<IPersistXML>()->load(&element), "ImportOptions.load");
    check_hr(profile->put_import_options(options.get()), "put_import_options");
    com_ptr<IParser> parser;
    check_hr(CoCreateInstance(CLSID_LogParser, nullptr, CLSCTX_ALL, IParser::iid, parser.put_void()), "LogParser");

    task_clock clock;
    com_ptr<IConnectionPoint> point;
    check_hr(parser.query<IConnectionPointContainer>()->FindConnectionPoint(DIID_DParserEvents, point.put()),
        "FindConnectionPoint");
    DWORD cookie = 0;
    check_hr(point->Advise(&clock, &cookie), "Advise");

    auto start = std::chrono::steady_clock::now();
    check_hr(parser->Parse(profile.get()), "Parse");
    auto end = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < clock.tasks.size(); ++i) {
        auto task_end = i + 1 < clock.tasks.size() ? clock.tasks[i + 1].second : end;
        std::printf("  %-26s %.2f s\n", clock.tasks[i].first.c_str(),
            std::chrono::duration<double>(task_end - clock.tasks[i].second).count());
    }
    std::fflush(stdout);
    return std::chrono::duration<double>(end - start).count();
}

double thread_cpu_ms()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Loads the agent database and the robot list and classifies every agent: the fastest of five
// passes, so that other work on the machine disturbs the figure less.
void time_classification(const std::vector<std::string>& agents)
{
    auto start = std::chrono::steady_clock::now();
    logparser::agent_classifier_t classifier(logparser::agent_database_t::load(agent_database_path),
        logparser::robot_list_t::load(source_dir() / "root" / "robot_agents.txt"));
    double load_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    double best_ms = 1e300, best_cpu_ms = 0;
    std::size_t robots = 0;
    for (int pass = 0; pass < 5; ++pass) {
        robots = 0;
        double cpu_start = thread_cpu_ms();
        auto pass_start = std::chrono::steady_clock::now();
        for (auto const& agent : agents)
            robots += classifier.classify(agent).robot;
        double cpu_ms = thread_cpu_ms() - cpu_start;
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - pass_start).count();
        if (pass == 0 || cpu_ms < best_cpu_ms) {
            best_cpu_ms = cpu_ms;
            best_ms = ms;
        }
    }
    double goal_ms = goal_classify_ms_per_10000 * static_cast<double>(agents.size()) / 10000;
    // The goal is judged on processor time: on a machine busy with other work the wall time
    // also counts the time others ran.
    std::printf("agents: %zu distinct (%zu robots) classified in %.1f ms of processor time, %.2f us each "
                "(goal %.0f ms: %s), %.1f ms of wall time; database and robot list loaded in %.0f ms\n",
        agents.size(), robots, best_cpu_ms,
        best_cpu_ms * 1e3 / static_cast<double>(std::max<std::size_t>(agents.size(), 1)), goal_ms,
        best_cpu_ms <= goal_ms ? "met" : "missed", best_ms, load_ms);
}

// The distinct agents of a log in the combined format: its last quoted field.
std::vector<std::string> agents_of(const fs::path& log)
{
    std::ifstream file(log);
    std::set<std::string> seen;
    std::string line;
    while (std::getline(file, line)) {
        auto close = line.rfind('"');
        auto open = close == std::string::npos || close == 0 ? std::string::npos : line.rfind('"', close - 1);
        if (open != std::string::npos)
            seen.insert(line.substr(open + 1, close - open - 1) == "-" ? "" : line.substr(open + 1, close - open - 1));
    }
    return { seen.begin(), seen.end() };
}

std::string summary_attribute(const fs::path& report, const std::string& name)
{
    std::ifstream file(report);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto at = text.find(" " + name + "=\"");
    if (at == std::string::npos)
        return "?";
    at += name.size() + 3;
    return text.substr(at, text.find('"', at) - at);
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t lines = 1'000'000;
    std::size_t agent_count = 2000;
    fs::path given_log;
    bool keep = false;
    bool peers = true;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--lines" && i + 1 < argc)
            lines = std::strtoull(argv[++i], nullptr, 10);
        else if (argument == "--agents" && i + 1 < argc)
            agent_count = std::max<std::size_t>(1, std::strtoull(argv[++i], nullptr, 10));
        else if (argument == "--log" && i + 1 < argc)
            given_log = argv[++i];
        else if (argument == "--keep")
            keep = true;
        else if (argument == "--no-peers")
            peers = false;
        else {
            std::fprintf(stderr, "usage: logbench [--lines N] [--agents N] [--log FILE] [--keep] [--no-peers]\n");
            return 2;
        }
    }

    char pattern[] = "/tmp/logbench-XXXXXX";
    if (!mkdtemp(pattern))
        fail("cannot make a work folder");
    fs::path work = pattern;
    fs::path log = given_log.empty() ? work / "access.log" : fs::absolute(given_log);
    std::vector<std::string> agents;
    if (given_log.empty()) {
        auto start = std::chrono::steady_clock::now();
        generated_log made = generate_log(log, lines, agent_count);
        agents = std::move(made.agents);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("log: %llu lines, %.1f MB, generated in %.1f s\n", static_cast<unsigned long long>(made.lines),
            static_cast<double>(made.bytes) / 1e6, seconds);
    } else {
        std::ifstream counted(log);
        lines = static_cast<std::uint64_t>(std::count(std::istreambuf_iterator<char>(counted), {}, '\n'));
        std::printf("log: %s, %llu lines\n", log.c_str(), static_cast<unsigned long long>(lines));
        agents = agents_of(log);
    }

    setenv("BRIMVALE_REGISTRY", (work / "registry.db").c_str(), 1);
    fs::create_directory(work / "runtime");
    fs::permissions(work / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", (work / "runtime").c_str(), 1);
    register_library("libreportcfg.so");
    register_library("liblogparser.so");
    set_root_directory();

    // The parse runs in a child of its own, so its peak memory is its own.
    fs::path report = work / "report.xml";
    int timing[2];
    std::fflush(stdout);
    if (pipe(timing) != 0)
        fail("cannot make a pipe");
    pid_t child = fork();
    if (child == 0) {
        close(timing[0]);
        double seconds = timed_parse(log, report);
        if (write(timing[1], &seconds, sizeof seconds) != sizeof seconds)
            _exit(1);
        _exit(0);
    }
    close(timing[1]);
    double seconds = 0;
    bool timed = read(timing[0], &seconds, sizeof seconds) == sizeof seconds;
    int status = 0;
    struct rusage usage { };
    wait4(child, &status, 0, &usage);
    if (!timed || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        fail("the parse failed");

    double lines_per_second = static_cast<double>(lines) / seconds;
    unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("logparser: %.2f s, %.0f lines/s on %u cores (goal %.0f: %s), peak resident memory %.1f MB "
                "(goal %ld MB: %s)\n",
        seconds, lines_per_second, cores, goal_lines_per_second,
        lines_per_second >= goal_lines_per_second ? "met" : "missed", usage.ru_maxrss / 1024.0, goal_peak_kb / 1024,
        usage.ru_maxrss <= goal_peak_kb ? "met" : "missed");
    double cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("logparser: %.2f s of processor time in all (%.2f us a line)\n", cpu_seconds,
        cpu_seconds * 1e6 / static_cast<double>(lines));
    std::printf("report: %s requests, %s visitors, %s hosts\n", summary_attribute(report, "Requests").c_str(),
        summary_attribute(report, "Visitors").c_str(), summary_attribute(report, "UniqueHosts").c_str());

    time_classification(agents);

    double fastest_peer = 0;
    for (auto const& peer : peers ? run_peers(log, work / "peers") : std::vector<peer_run> {}) {
        if (!peer.seconds) {
            std::printf("%s: skipped, %s\n", peer.name.c_str(), peer.note.c_str());
            continue;
        }
        double peer_rate = static_cast<double>(lines) / *peer.seconds;
        fastest_peer = std::max(fastest_peer, peer_rate);
        std::printf("%s: %.2f s, %.0f lines/s; logparser is %.2fx as fast\n", peer.name.c_str(), *peer.seconds,
            peer_rate, lines_per_second / peer_rate);
    }
    if (fastest_peer > 0)
        std::printf("ratio to the fastest peer: %.2fx (goal 2x: %s)\n", lines_per_second / fastest_peer,
            lines_per_second >= 2 * fastest_peer ? "met" : "missed");

    if (keep)
        std::printf("work folder kept: %s\n", work.c_str());
    else
        fs::remove_all(work);
    return 0;
}
