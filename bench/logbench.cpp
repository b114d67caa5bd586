// logbench: a whole report of a large log against its peers' whole runs on the same file.
//
//   logbench [--lines N] [--kind sample|distinct|generated] [--agents N] [--log FILE] [--runs N]
//            [--keep] [--no-peers] [--peer NAME]... [--baseline BUILD_DIR]
//
// Makes a combined-format log of N lines (1,000,000 by default): derived from the sample log
// (--kind sample, the default: copies with shifted dates and remapped client addresses; --kind
// distinct: every line a URL and a client address of its own) or generated (--kind generated,
// with --agents distinct user agents); --log reads FILE instead. It registers the components in
// a registry store of its own, writes a profile making the tabbed HTML report of the log, and
// runs quorvik on it headless as a user's scheduled run would, --runs times (3 by default),
// alternating with webalizer (-p -f) and goaccess when they are installed. It prints each
// program's wall time, processor time and peak resident memory, the ratios of the medians, the
// share of each stage of quorvik's run (from the stage marks of its debug output), and the rate
// at which the log was read beside a plain newline scan of the same file. --baseline BUILD_DIR
// runs the quorvik of another build (an earlier version) in the same rounds, to measure a change
// against it. --peer NAME runs only the named peers (webalizer, goaccess). --keep leaves the
// work folder (log, reports, peers' reports) and prints where it is. Beside the runs it times
// the classification of the log's distinct agents by the agent database (uap-core) and the
// robot list: the goal is 50 ms for 10,000 agents.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "agents/agent_classifier.h"
#include "log_generator.h"
#include "peers.h"

namespace fs = std::filesystem;

namespace {

constexpr double goal_classify_ms_per_10000 = 50;
constexpr const char* agent_database_path = "/usr/share/uap-core/regexes.yaml";

[[noreturn]] void fail(const std::string& what)
{
    std::fprintf(stderr, "logbench: %s\n", what.c_str());
    std::exit(1);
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

// Text for an XML attribute value.
std::string attribute(std::string_view text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&':
            escaped += "&amp;";
            break;
        case '<':
            escaped += "&lt;";
            break;
        case '>':
            escaped += "&gt;";
            break;
        case '"':
            escaped += "&quot;";
            break;
        case '\n':
        case '\r':
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::string read_text(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return { std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>() };
}

// A profile making the tabbed HTML report of all of `log`, its data at `data` and the page
// beside it, with the report's file given as its URL so that no Save As dialog is asked for.
void write_profile(const fs::path& file, const fs::path& log, const fs::path& data)
{
    fs::path root = source_dir() / "root";
    std::ofstream(file)
        << "<?xml version=\"1.0\"?>\n<Profiles><Profile Name=\"Benchmark\" WorkDir=\""
        << attribute(data.parent_path().string()) << "\" Template=\"" << attribute((root / "templates").string())
        << "\" ReportDir=\"" << attribute(data.string()) << "\" TypeName=\""
        << attribute(read_text(root / "complete.xml"))
        << "\"><TimeRange Id=\"trAll\"/><ImportOptions Format=\"auto\" TopCount=\"20\"><LogFile Path=\""
        << attribute(log.string())
        << "\"/></ImportOptions><ExportOptions Title=\"Benchmark\"><HtmlFormatOptions Format=\"ffHtml\" "
           "Tabbed=\"true\"/><URLLocation URL=\""
        << attribute(data.string()) << "\" UserName=\"\" Password=\"\"/></ExportOptions></Profile></Profiles>\n";
}

double seconds_of(const timespec& time)
{
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// A stage of quorvik's run, when it began on the monotonic clock and the peak resident memory
// the run had reached by then.
struct stage_mark {
    std::string name;
    double at { 0 };
    double peak_mb { 0 };
};

// The stage marks a run wrote to its debug output ("stage:NAME SECONDS").
std::vector<stage_mark> read_stages(const fs::path& debug_output)
{
    std::vector<stage_mark> marks;
    std::ifstream in(debug_output);
    for (std::string line; std::getline(in, line);) {
        if (!line.starts_with("stage:"))
            continue;
        // The name may hold blanks; then the seconds (with a decimal point) and the peak in kB,
        // which marks of older builds do not have.
        auto last = line.rfind(' ');
        if (last == std::string::npos || last < 6)
            continue;
        if (line.find('.', last) != std::string::npos) {
            marks.push_back({ line.substr(6, last - 6), std::strtod(line.c_str() + last + 1, nullptr), 0 });
            continue;
        }
        auto before = line.rfind(' ', last - 1);
        if (before == std::string::npos || before < 6)
            continue;
        marks.push_back({ line.substr(6, before - 6), std::strtod(line.c_str() + before + 1, nullptr),
            std::strtod(line.c_str() + last + 1, nullptr) / 1024 });
    }
    return marks;
}

struct quorvik_run {
    process_run run;
    std::vector<stage_mark> stages;
};

// A build whose quorvik is timed, with a registry store of its own: this build, or a baseline
// build of an earlier version to measure a change against, in the same runs.
struct contender {
    std::string name;
    fs::path build;
    fs::path registry;
    std::vector<quorvik_run> runs;
};

// Registers the build's components and the root directory in its store with the build's own
// tools, as an installation does, and turns the question after a run off (a scheduled run's).
void prepare(const contender& build)
{
    auto tool = [&](std::vector<std::string> arguments) {
        arguments[0] = (build.build / "bin" / arguments[0]).string();
        std::string note;
        if (!run_measured(arguments, build.build, { "BRIMVALE_REGISTRY=" + build.registry.string() }, note))
            fail(arguments[0] + " " + note);
    };
    const std::string key = "HKLM\\Software\\Brimvale Analyzer";
    tool({ "brimsvr", (build.build / "lib/libreportcfg.so").string() });
    tool({ "brimsvr", (build.build / "lib/liblogparser.so").string() });
    tool({ "brimreg", "add", key, "-v", "RootDirectory", "-t", "REG_SZ", "-d", (source_dir() / "root").string() });
    tool({ "brimreg", "add", key + "\\GenerationDoneDialog", "-v", "disabled", "-t", "REG_DWORD", "-d", "1" });
    tool({ "brimreg", "add", key + "\\GenerationDoneDialog", "-v", "result", "-t", "REG_DWORD", "-d", "7" });
    // Every run reads the whole log, as the peers do: no history store answers from what an earlier
    // run kept.
    tool({ "brimreg", "add", key + "\\Parser", "-v", "History", "-t", "REG_DWORD", "-d", "0" });
}

double stage_seconds(const quorvik_run& measured, const std::string& name)
{
    double end = seconds_of(measured.run.started) + measured.run.seconds;
    for (std::size_t i = 0; i < measured.stages.size(); ++i)
        if (measured.stages[i].name == name)
            return (i + 1 < measured.stages.size() ? measured.stages[i + 1].at : end) - measured.stages[i].at;
    return 0;
}

// Megabytes a second of a plain read of `file` that counts its newlines with memchr: the floor
// under any reading of the log. The best of three passes (the file is then in the page cache).
double newline_scan_mb_per_second(const fs::path& file, std::uint64_t& newlines)
{
    double best = 0;
    std::vector<char> buffer(1 << 20);
    for (int pass = 0; pass < 3; ++pass) {
        int descriptor = ::open(file.c_str(), O_RDONLY);
        if (descriptor < 0)
            fail("cannot read " + file.string());
        auto start = std::chrono::steady_clock::now();
        std::uint64_t bytes = 0, count = 0;
        for (ssize_t got; (got = ::read(descriptor, buffer.data(), buffer.size())) > 0;) {
            bytes += static_cast<std::uint64_t>(got);
            const char* at = buffer.data();
            const char* end = at + got;
            while ((at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)))))
                ++count, ++at;
        }
        ::close(descriptor);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::max(best, static_cast<double>(bytes) / 1e6 / seconds);
        newlines = count;
    }
    return best;
}

template <class Run, class Figure> double median_of(const std::vector<Run>& runs, Figure figure)
{
    std::vector<double> values;
    for (auto const& run : runs)
        values.push_back(figure(run));
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

const char* verdict(bool met)
{
    return met ? "met" : "missed";
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t lines = 1'000'000;
    std::size_t agent_count = 2000;
    std::string kind = "sample";
    fs::path given_log;
    int runs = 3;
    bool keep = false;
    bool peers = true;
    fs::path baseline;
    std::vector<std::string> only_peers; // --peer NAME: only these peers (goaccess takes minutes on some logs)
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--lines" && i + 1 < argc)
            lines = std::strtoull(argv[++i], nullptr, 10);
        else if (argument == "--agents" && i + 1 < argc)
            agent_count = std::max<std::size_t>(1, std::strtoull(argv[++i], nullptr, 10));
        else if (argument == "--kind" && i + 1 < argc)
            kind = argv[++i];
        else if (argument == "--log" && i + 1 < argc)
            given_log = argv[++i];
        else if (argument == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--keep")
            keep = true;
        else if (argument == "--no-peers")
            peers = false;
        else if (argument == "--peer" && i + 1 < argc)
            only_peers.emplace_back(argv[++i]);
        else if (argument == "--baseline" && i + 1 < argc)
            baseline = fs::absolute(argv[++i]);
        else {
            std::fprintf(stderr,
                "usage: logbench [--lines N] [--kind sample|distinct|generated] [--agents N] [--log FILE] "
                "[--runs N] [--keep] [--no-peers] [--peer NAME]... [--baseline BUILD_DIR]\n");
            return 2;
        }
    }
    if (kind != "sample" && kind != "distinct" && kind != "generated")
        fail("unknown log kind " + kind);

    char pattern[] = "/tmp/logbench-XXXXXX";
    if (!mkdtemp(pattern))
        fail("cannot make a work folder");
    fs::path work = pattern;
    fs::path log = given_log.empty() ? work / "access.log" : fs::absolute(given_log);
    std::vector<std::string> agents;
    if (given_log.empty()) {
        auto start = std::chrono::steady_clock::now();
        generated_log made = kind == "generated"
            ? generate_log(log, lines, agent_count)
            : derive_log(source_dir() / "logparser/tests/data/apache_logs", log, lines,
                kind == "distinct" ? derived_kind::distinct : derived_kind::repeated);
        agents = std::move(made.agents);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("log: %llu lines, %.1f MB (%s), made in %.1f s\n", static_cast<unsigned long long>(made.lines),
            static_cast<double>(made.bytes) / 1e6, kind.c_str(), seconds);
    }
    std::uint64_t newlines = 0;
    double scan_rate = newline_scan_mb_per_second(log, newlines);
    if (!given_log.empty()) {
        lines = newlines;
        std::printf("log: %s, %llu lines\n", log.c_str(), static_cast<unsigned long long>(lines));
    }
    if (agents.empty())
        agents = agents_of(log);
    const double log_mb = static_cast<double>(fs::file_size(log)) / 1e6;
    double load[3] {};
    if (getloadavg(load, 3) == 3)
        std::printf("load average: %.2f %.2f %.2f on %u cores\n", load[0], load[1], load[2],
            std::max(1u, std::thread::hardware_concurrency()));

    unsetenv("BRIMVALE_DEBUG");
    fs::create_directory(work / "runtime");
    fs::permissions(work / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", (work / "runtime").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<contender> builds { { "quorvik", build_dir(), work / "registry.db", {} } };
    if (!baseline.empty())
        builds.push_back({ "baseline", baseline, work / "baseline-registry.db", {} });
    for (auto const& build : builds)
        prepare(build);

    // The programs alternate, so that a change in the machine's load falls on all of them.
    std::vector<std::string> peer_names = peers ? installed_peers() : std::vector<std::string> {};
    if (!only_peers.empty())
        std::erase_if(
            peer_names, [&](auto const& name) { return std::ranges::find(only_peers, name) == only_peers.end(); });
    std::map<std::string, std::vector<process_run>> theirs;
    fs::path report;
    for (int run = 0; run < runs; ++run) {
        std::vector<std::string> order = peer_names;
        for (auto const& build : builds)
            order.insert(run % 2 ? order.end() : order.begin(), build.name);
        for (auto const& name : order) {
            fs::path folder = work / ("run-" + std::to_string(run)) / name;
            fs::create_directories(folder);
            auto build = std::find_if(builds.begin(), builds.end(), [&](auto const& b) { return b.name == name; });
            if (build == builds.end()) {
                peer_run measured = run_peer(name, log, folder);
                if (!measured.run)
                    fail(name + " " + measured.note);
                theirs[name].push_back(*measured.run);
                continue;
            }
            fs::path profile = folder / "Benchmark.quorvik";
            report = folder / "Benchmark.xml";
            write_profile(profile, log, report);
            std::string note;
            auto measured = run_measured({ (build->build / "bin" / "quorvik").string(), profile.string() }, folder,
                { "BRIMVALE_DEBUG=" + (folder / "debug.txt").string(),
                    "BRIMVALE_REGISTRY=" + build->registry.string() },
                note);
            if (!measured || !fs::exists(folder / "Benchmark.html"))
                fail(name + " " + (measured ? "made no report" : note) + "; see " + folder.string());
            build->runs.push_back({ *measured, read_stages(folder / "debug.txt") });
        }
    }
    for (auto const& name : installed_peers())
        if (!peers || !theirs.contains(name))
            std::printf("%s: not run\n", name.c_str());
    for (const char* name : { "webalizer", "goaccess" })
        if (!on_path(name))
            std::printf("%s: skipped, not installed\n", name);

    auto wall = [](auto const& r) { return r.seconds; };
    auto cpu = [](auto const& r) { return r.cpu_seconds; };
    auto peak = [](auto const& r) { return r.peak_mb; };
    auto process_runs = [](const contender& build) {
        std::vector<process_run> runs;
        for (auto const& r : build.runs)
            runs.push_back(r.run);
        return runs;
    };
    const std::vector<process_run> our_runs = process_runs(builds.front());
    const double our_wall = median_of(our_runs, wall), our_cpu = median_of(our_runs, cpu),
                 our_peak = median_of(our_runs, peak);
    const bool many_keys = kind == "distinct";
    const double goal_peak_mb = lines <= 1'000'000 && !many_keys ? 64 : 128;
    std::printf("\nmedians of %d runs   %10s %10s %12s   quorvik is (wall / processor)\n", runs, "wall", "processor",
        "peak memory");
    std::printf("quorvik              %8.2f s %8.2f s %9.1f MB   %.0f lines/s (goal: peak %.0f MB, %s)\n", our_wall,
        our_cpu, our_peak, static_cast<double>(lines) / our_wall, goal_peak_mb, verdict(our_peak <= goal_peak_mb));
    if (builds.size() > 1) {
        auto const baseline_runs = process_runs(builds.back());
        double their_wall = median_of(baseline_runs, wall), their_cpu = median_of(baseline_runs, cpu);
        std::printf("%-20s %8.2f s %8.2f s %9.1f MB   %.2fx / %.2fx as fast\n", "baseline", their_wall, their_cpu,
            median_of(baseline_runs, peak), their_wall / our_wall, their_cpu / our_cpu);
    }
    for (auto const& [name, measured] : theirs) {
        double their_wall = median_of(measured, wall), their_cpu = median_of(measured, cpu);
        double goal = name == "goaccess" ? 50 : many_keys ? 2 : 10;
        double wall_ratio = their_wall / our_wall, cpu_ratio = their_cpu / our_cpu;
        std::printf("%-20s %8.2f s %8.2f s %9.1f MB   %.2fx / %.2fx as fast (goal %.0fx: %s)\n", name.c_str(),
            their_wall, their_cpu, median_of(measured, peak), wall_ratio, cpu_ratio, goal,
            verdict(wall_ratio >= goal && cpu_ratio >= goal));
    }
    std::printf("each run (wall/processor s, peak MB):");
    for (auto const& build : builds)
        for (auto const& r : build.runs)
            std::printf(" %s %.2f/%.2f/%.0f;", build.name.c_str(), r.run.seconds, r.run.cpu_seconds, r.run.peak_mb);
    for (auto const& [name, measured] : theirs)
        for (auto const& r : measured)
            std::printf(" %s %.2f/%.2f/%.0f;", name.c_str(), r.seconds, r.cpu_seconds, r.peak_mb);
    std::printf("\n");

    // The stages of each build's run with the median processor time, as shares of its wall time.
    std::vector<const quorvik_run*> shown;
    for (auto const& build : builds) {
        double median_cpu = median_of(process_runs(build), cpu);
        shown.push_back(&*std::min_element(build.runs.begin(), build.runs.end(), [&](auto const& a, auto const& b) {
            return std::abs(a.run.cpu_seconds - median_cpu) < std::abs(b.run.cpu_seconds - median_cpu);
        }));
    }
    std::printf("\nstages (the run of median processor time; peak memory by the stage's end)");
    for (auto const& build : builds)
        std::printf(" | %-27s", build.name.c_str());
    std::printf("\n");
    std::vector<std::string> names { "start-up" };
    for (auto const& mark : shown.front()->stages)
        names.push_back(mark.name);
    for (auto const& name : names) {
        std::printf("  %-72s", name.c_str());
        for (auto const* measured : shown) {
            double seconds = name == "start-up"
                ? (measured->stages.empty() ? 0 : measured->stages.front().at - seconds_of(measured->run.started))
                : stage_seconds(*measured, name);
            auto const& marks = measured->stages;
            auto at = std::find_if(marks.begin(), marks.end(), [&](auto const& m) { return m.name == name; });
            double peak = name == "start-up"                 ? (marks.empty() ? 0 : marks.front().peak_mb)
                : at == marks.end() || at + 1 == marks.end() ? measured->run.peak_mb
                                                             : (at + 1)->peak_mb;
            std::printf(" | %6.3f s %5.1f %% %6.1f MB", seconds, 100 * seconds / measured->run.seconds, peak);
        }
        std::printf("\n");
    }
    std::printf("reading (the workers' counting, before the merge):");
    for (std::size_t i = 0; i < builds.size(); ++i) {
        double reading = stage_seconds(*shown[i], "reading");
        if (reading > 0)
            std::printf(" %s %.0f MB/s, %.0f lines/s;", builds[i].name.c_str(), log_mb / reading,
                static_cast<double>(lines) / reading);
    }
    std::printf(" a memchr newline scan of the same file: %.0f MB/s\n", scan_rate);
    // A change of speed must not change the report: the baseline's data must equal ours but for
    // the time it was made and the run folder of its pictures.
    if (builds.size() > 1) {
        auto comparable = [](const fs::path& data) {
            std::string text = read_text(data);
            for (const char* attribute : { " Generated=\"", " File=\"" })
                for (auto at = text.find(attribute); at != std::string::npos; at = text.find(attribute, at + 1)) {
                    auto value = at + std::strlen(attribute);
                    text.erase(value, text.find('"', value) - value);
                }
            return text;
        };
        bool same
            = comparable(work / "run-0/quorvik/Benchmark.xml") == comparable(work / "run-0/baseline/Benchmark.xml");
        std::printf("report data: %s the baseline's\n", same ? "the same as" : "DIFFERENT from");
    }
    std::printf("report: %s requests, %s visitors, %s hosts\n", summary_attribute(report, "Requests").c_str(),
        summary_attribute(report, "Visitors").c_str(), summary_attribute(report, "UniqueHosts").c_str());

    time_classification(agents);

    if (keep)
        std::printf("work folder kept: %s\n", work.c_str());
    else
        fs::remove_all(work);
    return 0;
}
