// historybench: what history costs and what it saves, side by side in one run.
//
//   historybench [--lines N] [--keep]
//
// Generates a combined-format log of N lines (200,000 by default; the generator spreads them
// over seven days) and reads it, each reading in a child process of its own so that its peak
// resident memory is its own:
//   full read        the log read without history (what a run costs today);
//   first history    the same lines read into an empty store (a nightly run adding them);
//   from the store   a report of all of it from the store, no new lines;
//   last day         a report of the last day from the store, no new lines.
// It prints the time and processor time of each, the store's size per request and per day of
// the generated site, and the goals: a nightly run within 20 % of the full read, a report from
// the store in 100 ms, 64 MB of memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "agents/agent_classifier.h"
#include "agents/robot_list.h"
#include "agents/shared_classifier.h"
#include "history/history_scan.h"
#include "log_generator.h"
#include "reading/log_scan.h"

namespace fs = std::filesystem;
using namespace logparser;

namespace {

constexpr long goal_peak_kb = 64 * 1024;
constexpr double goal_nightly_ratio = 1.2;
constexpr double goal_report_ms = 100;

struct measured {
    double seconds { 0 };
    double cpu_seconds { 0 };
    long peak_kb { 0 };
    std::uint64_t requests { 0 };
};

// Runs `work` (which returns the requests it counted) in a child process.
template <class Work> measured in_child(Work&& work)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        std::exit(1);
    std::fflush(stdout);
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        std::uint64_t requests = work();
        _exit(write(pipe_ends[1], &requests, sizeof requests) == sizeof requests ? 0 : 1);
    }
    close(pipe_ends[1]);
    measured result;
    bool told = read(pipe_ends[0], &result.requests, sizeof result.requests) == sizeof result.requests;
    close(pipe_ends[0]);
    int status = 0;
    struct rusage usage { };
    wait4(child, &status, 0, &usage);
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!told || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "historybench: a reading failed\n");
        std::exit(1);
    }
    result.cpu_seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    result.peak_kb = usage.ru_maxrss;
    return result;
}

void print(const char* name, const measured& m)
{
    std::printf("%-16s %8.3f s  %8.3f s cpu  %7.1f MB peak (goal 64: %s)  %llu requests\n", name, m.seconds,
        m.cpu_seconds, static_cast<double>(m.peak_kb) / 1024, m.peak_kb <= goal_peak_kb ? "met" : "missed",
        static_cast<unsigned long long>(m.requests));
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t lines = 200'000;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--lines" && i + 1 < argc)
            lines = std::strtoull(argv[++i], nullptr, 10);
        else if (argument == "--keep")
            keep = true;
        else {
            std::fprintf(stderr, "usage: historybench [--lines N] [--keep]\n");
            return 2;
        }
    }
    char pattern[] = "/tmp/historybench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    fs::path work = pattern;
    fs::path log = work / "access.log";
    generated_log made = generate_log(log, lines);
    std::printf("log: %llu lines, %.1f MB over 7 days\n", static_cast<unsigned long long>(made.lines),
        static_cast<double>(made.bytes) / 1e6);

    shared_classifier_t agents(agent_classifier_t(agent_database_t::load("/usr/share/uap-core/regexes.yaml"),
        robot_list_t::load(fs::path(BENCH_SOURCE_DIR) / "root" / "robot_agents.txt")));
    count_settings counting { &agents, 30 * 60 };
    std::vector<log_source> sources { open_log_source(log) };
    fs::path store = work / "history.sqlite";
    auto quiet = [](std::uint64_t, std::size_t) {};

    measured full = in_child(
        [&] { return scan_logs(sources, log_format::combined, {}, quiet, { .counting = counting }).totals.requests; });
    measured first = in_child([&] {
        return scan_with_history(store, sources, log_format::combined, {}, quiet, counting).scan.totals.requests;
    });
    measured again = in_child([&] {
        return scan_with_history(store, sources, log_format::combined, {}, quiet, counting).scan.totals.requests;
    });
    // The generator's last day, 16 March 2023 at +01:00, its lines' offset.
    time_filter last_day { .start_ms = 1678921200000LL, .end_ms = 1679007599999LL };
    measured day = in_child([&] {
        return scan_with_history(store, sources, log_format::combined, last_day, quiet, counting).scan.totals.requests;
    });

    print("full read", full);
    print("first history", first);
    print("from the store", again);
    print("last day", day);
    double ratio = first.cpu_seconds / std::max(full.cpu_seconds, 1e-9);
    std::printf("nightly run with history: %.2fx the processor time of a full read (goal %.1fx: %s)\n", ratio,
        goal_nightly_ratio, ratio <= goal_nightly_ratio ? "met" : "missed");
    std::printf("report from the store, no new lines: %.0f ms, last day %.0f ms (goal %.0f ms: %s)\n",
        again.seconds * 1e3, day.seconds * 1e3, goal_report_ms, day.seconds * 1e3 <= goal_report_ms ? "met" : "missed");
    auto size = fs::file_size(store);
    std::printf("store: %.1f MB, %.1f bytes a request; %.0f MB a day at 1,000,000 requests a day\n",
        static_cast<double>(size) / 1e6, static_cast<double>(size) / static_cast<double>(made.lines),
        static_cast<double>(size) / static_cast<double>(made.lines));
    if (keep)
        std::printf("work folder kept: %s\n", work.c_str());
    else
        fs::remove_all(work);
    return 0;
}
