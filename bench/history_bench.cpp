// historybench: what history costs and what it saves, side by side in one run.
//
//   historybench [--per-day N] [--before D] [--scale K] [--repeat R] [--keep]
//   historybench --day-by-day N [--repeat R] [--keep]
//
// Generates a site's combined-format logs, one file a day (N lines a day, 10,000 by default),
// from D days before February 2023 (14 by default) to 1 March, and reads them, each reading in a child process of its
// own so that its peak resident memory is its own. The machine's zone is the logs' (+01:00), so a local day is a log's
// day.
//   full read         the 14 days before 1 March read without history;
//   first read        the same files read into an empty store;
//   (the store)       every day read in a run of its own, as nightly runs would;
//   new day alone     1 March read without history (what its lines cost to parse);
//   nightly run       1 March added to the store, with a report of "Last Month" (February);
//   last month        the report of February from the store, no new lines.
// Each run sees the last 14 days' files, as logrotate leaves them. The same is done for a store
// that holds four times as many days before February, and for one of K times as many requests a
// day (4 by default): the report of February should cost the same from all three (independent of
// what the store holds outside the month and of the month's volume). It prints wall and processor time (of the whole
// child and of the reading alone), peak memory and the store's size per day, beside the goals: a nightly run within 20
// % of parsing its lines, a month's report in 100 ms of parser time, 64 MB of memory. With --repeat R the new day
// alone, the nightly run (each time on the store as it was before it) and last month are run R times each and the
// run of least processor time is shown: on a shared machine a single run says little.
//
// --day-by-day N makes a store of N requests a day from 31 January to 1 March a night at a time,
// each day's log written before its run and removed after it, so that volumes whose logs would
// not fit on the disk beside the store (a million requests a day) can be measured: the nightly
// run of 1 March against its day alone, and last month from the store.
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
constexpr std::int64_t first_of_february = 19389; // days since 1970-01-01
constexpr int kept_files = 14;

struct measured {
    double seconds { 0 }; // the child, start to end
    double cpu_seconds { 0 };
    long peak_kb { 0 };
    double work_seconds { 0 }; // the reading alone, inside the child
    double work_cpu_seconds { 0 };
    std::uint64_t requests { 0 };
};

double cpu_now()
{
    struct rusage usage { };
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs `work` (which returns the requests it counted) in a child process named `name` (at most 15
// characters), so that a profiler tells the readings apart (perf report --comm NAME).
template <class Work> measured in_child(const char* name, Work&& work)
{
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        std::exit(1);
    std::fflush(stdout);
    auto start = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child == 0) {
        close(pipe_ends[0]);
        prctl(PR_SET_NAME, name);
        measured inside;
        double cpu = cpu_now();
        auto began = std::chrono::steady_clock::now();
        inside.requests = work();
        inside.work_seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        inside.work_cpu_seconds = cpu_now() - cpu;
        _exit(write(pipe_ends[1], &inside, sizeof inside) == sizeof inside ? 0 : 1);
    }
    close(pipe_ends[1]);
    measured result;
    bool told = read(pipe_ends[0], &result, sizeof result) == sizeof result;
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
    std::printf("%-26s %8.3f s %8.3f s cpu | reading %8.3f s %8.3f s cpu | %6.1f MB peak (%s) | %9llu requests\n", name,
        m.seconds, m.cpu_seconds, m.work_seconds, m.work_cpu_seconds, static_cast<double>(m.peak_kb) / 1024,
        m.peak_kb <= goal_peak_kb ? "met" : "MISSED", static_cast<unsigned long long>(m.requests));
}

// Writes the site's days, one file each (day-YYYYMMDD.log, split from one generated log so that
// the site's clients, pages and agents are the same every day); returns the files in order.
std::vector<fs::path> write_days(const fs::path& folder, std::int64_t first_day, int days, std::uint64_t per_day)
{
    fs::path whole = folder / "whole.log";
    generate_log(whole, per_day * static_cast<std::uint64_t>(days), 2000, 20150517, { first_day, days });
    std::ifstream in(whole);
    std::vector<fs::path> files;
    std::string line;
    for (int day = 0; day < days; ++day) {
        std::chrono::year_month_day date { std::chrono::sys_days(std::chrono::days(first_day + day)) };
        char name[32];
        std::snprintf(name, sizeof name, "day-%04d%02u%02u.log", static_cast<int>(date.year()),
            static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
        files.push_back(folder / name);
        std::ofstream out(files.back());
        for (std::uint64_t i = 0; i < per_day && std::getline(in, line); ++i)
            out << line << '\n';
    }
    fs::remove(whole);
    return files;
}

// The sources a run on `day` (an index into `files`) sees: that day's file and the ones before it
// that logrotate still keeps.
std::vector<log_source> kept_sources(const std::vector<fs::path>& files, std::size_t day)
{
    std::vector<log_source> sources;
    for (std::size_t i = day + 1 > kept_files ? day + 1 - kept_files : 0; i <= day; ++i)
        sources.push_back(open_log_source(files[i]));
    return sources;
}

struct store_figures {
    measured full;
    measured first;
    measured build;
    measured alone;
    measured nightly;
    measured month;
    double store_mb { 0 };
    int days { 0 };
    std::uint64_t per_day { 0 };
};

store_figures measure_store(
    const fs::path& folder, int before, std::uint64_t per_day, const count_settings& counting, int repeat)
{
    fs::create_directories(folder);
    // From `before` days before February to 1 March.
    int days = before + 28 + 1;
    std::vector<fs::path> files = write_days(folder, first_of_february - before, days, per_day);
    fs::path store = folder / "history.sqlite";
    auto quiet = [](std::uint64_t, std::size_t) {};
    // February as the machine (at +01:00) sees it: what a profile's "Last Month" asks on 1 March.
    time_filter last_month { .start_ms = (first_of_february * 86400 - 3600) * 1000,
        .end_ms = ((first_of_february + 28) * 86400 - 3600) * 1000 - 1 };
    std::size_t new_day = files.size() - 1;

    store_figures figures;
    figures.days = days - 1;
    figures.per_day = per_day;
    // The last 14 days before the new one, read whole: without history, and into an empty store.
    std::vector<log_source> on_disk = kept_sources(files, new_day - 1);
    figures.full = in_child("full",
        [&] { return scan_logs(on_disk, log_format::combined, {}, quiet, { .counting = counting }).totals.requests; });
    figures.first = in_child("first", [&] {
        return scan_with_history(folder / "first.sqlite", on_disk, log_format::combined, {}, quiet, counting)
            .scan.totals.requests;
    });
    // The store of a site read every night since its first day (each run sees the files
    // logrotate keeps), made in one child.
    figures.build = in_child("build", [&] {
        std::uint64_t requests = 0;
        for (std::size_t day = 0; day < new_day; ++day)
            requests
                = scan_with_history(store, kept_sources(files, day), log_format::combined, last_month, quiet, counting)
                      .scan.totals.requests;
        return requests;
    });
    // On a shared machine one run says little: each of the last three is run `repeat` times
    // (the nightly one on a copy of the store as it was before it) and the least processor time
    // counts.
    auto least = [&](const char* name, auto&& work, auto&& before) {
        measured best;
        for (int run = 0; run < repeat; ++run) {
            before();
            measured m = in_child(name, work);
            if (run == 0 || m.cpu_seconds < best.cpu_seconds)
                best = m;
        }
        return best;
    };
    auto nothing = [] {};
    figures.alone = least(
        "alone",
        [&] {
            return scan_logs(
                { open_log_source(files[new_day]) }, log_format::combined, {}, quiet, { .counting = counting })
                .totals.requests;
        },
        nothing);
    fs::path before_nightly = folder / "before-nightly.sqlite";
    fs::copy_file(store, before_nightly);
    figures.nightly = least(
        "nightly",
        [&] {
            return scan_with_history(
                store, kept_sources(files, new_day), log_format::combined, last_month, quiet, counting)
                .scan.totals.requests;
        },
        [&] { fs::copy_file(before_nightly, store, fs::copy_options::overwrite_existing); });
    fs::remove(before_nightly);
    figures.month = least(
        "month",
        [&] {
            return scan_with_history(
                store, kept_sources(files, new_day), log_format::combined, last_month, quiet, counting)
                .scan.totals.requests;
        },
        nothing);
    figures.store_mb = static_cast<double>(fs::file_size(store)) / 1e6;
    return figures;
}

// A store at a volume whose logs would not fit beside it: from 31 January to 1 March, each day's
// log written just before its nightly run (a run of its own, with a report of "Last Month") and
// removed after it. Prints what the nightly run of 1 March costs beside its day alone, what last
// month costs from the store (least of `repeat` runs) and the store's size.
void measure_day_by_day(const fs::path& folder, std::uint64_t per_day, const count_settings& counting, int repeat)
{
    fs::create_directories(folder);
    fs::path store = folder / "history.sqlite";
    fs::path log = folder / "access.log";
    auto quiet = [](std::uint64_t, std::size_t) {};
    time_filter last_month { .start_ms = (first_of_february * 86400 - 3600) * 1000,
        .end_ms = ((first_of_february + 28) * 86400 - 3600) * 1000 - 1 };
    const int days = 30; // 31 January to 1 March
    measured build;
    double build_wall = 0;
    long build_peak_kb = 0;
    for (int day = 0; day + 1 < days; ++day) {
        generate_log(log, per_day, 2000, 20150517,
            { first_of_february - 1 + day, 1, static_cast<std::uint32_t>(20150518 + day) });
        measured night = in_child("build", [&] {
            return scan_with_history(store, { open_log_source(log) }, log_format::combined, last_month, quiet, counting)
                .scan.totals.requests;
        });
        build.cpu_seconds += night.cpu_seconds;
        build_wall += night.seconds;
        build_peak_kb = std::max(build_peak_kb, night.peak_kb);
        fs::remove(log);
    }
    build.seconds = build_wall;
    build.peak_kb = build_peak_kb;
    generate_log(log, per_day, 2000, 20150517,
        { first_of_february - 1 + days - 1, 1, static_cast<std::uint32_t>(20150518 + days - 1) });
    measured alone;
    for (int run = 0; run < repeat; ++run) {
        measured m = in_child("alone", [&] {
            return scan_logs({ open_log_source(log) }, log_format::combined, {}, quiet, { .counting = counting })
                .totals.requests;
        });
        if (run == 0 || m.cpu_seconds < alone.cpu_seconds)
            alone = m;
    }
    // Once: a copy of a store this size for each repeat would cost more than the run.
    measured nightly = in_child("nightly", [&] {
        return scan_with_history(store, { open_log_source(log) }, log_format::combined, last_month, quiet, counting)
            .scan.totals.requests;
    });
    fs::remove(log);
    measured month;
    for (int run = 0; run < repeat; ++run) {
        measured m = in_child("month", [&] {
            return scan_with_history(store, {}, log_format::combined, last_month, quiet, counting).scan.totals.requests;
        });
        if (run == 0 || m.cpu_seconds < month.cpu_seconds)
            month = m;
    }
    double store_mb = static_cast<double>(fs::file_size(store)) / 1e6;
    std::printf("\nstore of %d days made day by day, %llu requests a day:\n", days - 1,
        static_cast<unsigned long long>(per_day));
    std::printf("%-26s %8.3f s %8.3f s cpu | %6.1f MB peak of any night (%s)\n", "(the store, day by day)",
        build.seconds, build.cpu_seconds, static_cast<double>(build.peak_kb) / 1024,
        build.peak_kb <= goal_peak_kb ? "met" : "MISSED");
    print("new day alone, no history", alone);
    print("nightly run adding it", nightly);
    print("last month from the store", month);
    double ratio = nightly.cpu_seconds / std::max(alone.cpu_seconds, 1e-9);
    std::printf(
        "nightly run: %.2fx the processor time of parsing its day alone, %.2fx its wall time (goal %.1fx: %s)\n", ratio,
        nightly.seconds / std::max(alone.seconds, 1e-9), goal_nightly_ratio,
        ratio <= goal_nightly_ratio ? "met" : "MISSED");
    std::printf("last month from the store: %.0f ms reading, %.0f ms processor (goal %.0f ms: %s)\n",
        month.work_seconds * 1e3, month.work_cpu_seconds * 1e3, goal_report_ms,
        month.work_seconds * 1e3 <= goal_report_ms ? "met" : "MISSED");
    std::printf("store: %.1f MB, %.2f MB a day, %.1f bytes a request\n", store_mb, store_mb / days,
        store_mb * 1e6 / static_cast<double>(per_day * static_cast<std::uint64_t>(days)));
}

} // namespace

int main(int argc, char** argv)
{
    std::uint64_t per_day = 10'000;
    int before = 14;
    std::uint64_t scale = 4;
    bool keep = false;
    int repeat = 1;
    std::uint64_t day_by_day = 0;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (argument == "--per-day" && i + 1 < argc)
            per_day = std::strtoull(argv[++i], nullptr, 10);
        else if (argument == "--before" && i + 1 < argc)
            before = std::atoi(argv[++i]);
        else if (argument == "--scale" && i + 1 < argc)
            scale = std::max<std::uint64_t>(1, std::strtoull(argv[++i], nullptr, 10));
        else if (argument == "--day-by-day" && i + 1 < argc)
            day_by_day = std::strtoull(argv[++i], nullptr, 10);
        else if (argument == "--repeat" && i + 1 < argc)
            repeat = std::max(1, std::atoi(argv[++i]));
        else if (argument == "--keep")
            keep = true;
        else {
            std::fprintf(stderr,
                "usage: historybench [--per-day N] [--before D] [--scale K] [--repeat R] [--keep]\n"
                "       historybench --day-by-day N [--repeat R] [--keep]\n");
            return 2;
        }
    }
    // Local days of the machine are the logs' days.
    setenv("TZ", "<+01>-1", 1);
    tzset();
    char pattern[] = "/tmp/historybench-XXXXXX";
    if (!mkdtemp(pattern))
        return 1;
    fs::path work = pattern;

    shared_classifier_t agents(agent_classifier_t(agent_database_t::load("/usr/share/uap-core/regexes.yaml"),
        robot_list_t::load(fs::path(BENCH_SOURCE_DIR) / "root" / "robot_agents.txt")));
    count_settings counting { &agents, 30 * 60 };

    if (day_by_day) {
        measure_day_by_day(work / "day-by-day", day_by_day, counting, repeat);
        if (keep)
            std::printf("work folder kept: %s\n", work.c_str());
        else
            fs::remove_all(work);
        return 0;
    }
    store_figures small = measure_store(work / "small", before, per_day, counting, repeat);
    store_figures large = measure_store(work / "large", before * 4, per_day, counting, repeat);
    store_figures busy = measure_store(work / "busy", before, per_day * scale, counting, repeat);
    for (auto const* figures : { &small, &large, &busy }) {
        std::printf("\nstore of %d days (%d before February), %llu requests a day:\n", figures->days,
            figures->days - 28, static_cast<unsigned long long>(figures->per_day));
        print("full read, no history", figures->full);
        print("first read into the store", figures->first);
        print("(the store, day by day)", figures->build);
        print("new day alone, no history", figures->alone);
        print("nightly run adding it", figures->nightly);
        print("last month from the store", figures->month);
        double first_ratio = figures->first.cpu_seconds / std::max(figures->full.cpu_seconds, 1e-9);
        double nightly_ratio = figures->nightly.cpu_seconds / std::max(figures->alone.cpu_seconds, 1e-9);
        std::printf("first read: %.2fx the processor time of a full read\n", first_ratio);
        std::printf("nightly run: %.2fx the processor time of parsing its day alone (goal %.1fx: %s)\n", nightly_ratio,
            goal_nightly_ratio, nightly_ratio <= goal_nightly_ratio ? "met" : "MISSED");
        std::printf("last month from the store: %.0f ms reading, %.0f ms processor (goal %.0f ms: %s)\n",
            figures->month.work_seconds * 1e3, figures->month.work_cpu_seconds * 1e3, goal_report_ms,
            figures->month.work_seconds * 1e3 <= goal_report_ms ? "met" : "MISSED");
        std::printf("store: %.1f MB, %.2f MB a day, %.1f bytes a request\n", figures->store_mb,
            figures->store_mb / (figures->days + 1),
            figures->store_mb * 1e6
                / static_cast<double>(figures->per_day * static_cast<std::uint64_t>(figures->days + 1)));
    }
    std::printf("\nlast month side by side (reading, wall / processor):\n");
    for (auto const* figures : { &small, &large, &busy })
        std::printf("  %8.0f ms / %4.0f ms from a store of %d days, %llu requests a day (February: %llu requests)\n",
            figures->month.work_seconds * 1e3, figures->month.work_cpu_seconds * 1e3, figures->days + 1,
            static_cast<unsigned long long>(figures->per_day), static_cast<unsigned long long>(figures->per_day * 28));
    if (keep)
        std::printf("work folder kept: %s\n", work.c_str());
    else
        fs::remove_all(work);
    return 0;
}
