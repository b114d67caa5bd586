// bench_text_table: what the counters by text key cost on the shapes of key a log gives: a million
// distinct paths (every line a URL of its own) and 175,000 client addresses each met six times.
// Two tables are filled as the two workers fill theirs, then merged, then walked as the top lists
// walk them. Prints processor time per key of each step (median of five rounds) and the resident
// memory the filled tables took per key.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "stats/aggregates.h"
#include "stats/text_table.h"

using namespace logparser;

namespace {

double cpu_seconds()
{
    timespec now {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double resident_mb()
{
    std::ifstream statm("/proc/self/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096.0 / (1024.0 * 1024.0);
}

struct figures {
    double fill_s { 0 }, merge_s { 0 }, walk_s { 0 }, mb { 0 };
    std::size_t keys { 0 };
};

// `keys[i]` goes to worker i % 2, `times` times in all.
figures round(const std::vector<std::string>& keys, int times)
{
    figures measured;
    double before_mb = resident_mb();
    string_arena_t arenas[2];
    text_table_t<path_stats> tables[2];
    double start = cpu_seconds();
    for (int pass = 0; pass < times; ++pass)
        for (std::size_t i = 0; i < keys.size(); ++i) {
            auto& counts = tables[(i + pass) % 2].find_or_add(keys[i], text_hash(keys[i]), arenas[(i + pass) % 2]);
            ++counts.hits;
            counts.bytes += i;
        }
    measured.fill_s = cpu_seconds() - start;
    measured.mb = resident_mb() - before_mb;
    start = cpu_seconds();
    tables[0].merge(std::move(tables[1]), [](path_stats& into, const path_stats& from) {
        into.hits += from.hits;
        into.bytes += from.bytes;
    });
    arenas[0].adopt(std::move(arenas[1]));
    measured.merge_s = cpu_seconds() - start;
    start = cpu_seconds();
    std::uint64_t most = 0;
    std::string_view first;
    tables[0].for_each([&](std::string_view key, const path_stats& counts) {
        if (counts.bytes > most || (counts.bytes == most && key < first)) {
            most = counts.bytes;
            first = key;
        }
    });
    measured.walk_s = cpu_seconds() - start;
    if (first.empty())
        std::printf("no key sent the most bytes\n");
    measured.keys = tables[0].size();
    return measured;
}

// In a process of its own, so that the memory of one measurement is not reused by the next.
void measure(const char* what, const std::vector<std::string>& keys, int times)
{
    std::fflush(stdout);
    if (pid_t child = fork(); child != 0) {
        int status = 0;
        waitpid(child, &status, 0);
        return;
    }
    std::vector<figures> rounds;
    for (int i = 0; i < 5; ++i)
        rounds.push_back(round(keys, times));
    auto median = [&](double figures::*field) {
        std::vector<double> values;
        for (auto const& r : rounds)
            values.push_back(r.*field);
        std::nth_element(values.begin(), values.begin() + 2, values.end());
        return values[2];
    };
    double keys_count = static_cast<double>(rounds[0].keys);
    std::printf("%-44s fill %6.1f ns/request  merge %6.1f ns/key  walk %5.1f ns/key  resident %6.1f B/key"
                " (first round)\n",
        what, median(&figures::fill_s) * 1e9 / (keys_count * times), median(&figures::merge_s) * 1e9 / keys_count,
        median(&figures::walk_s) * 1e9 / keys_count, rounds[0].mb * 1024 * 1024 / keys_count);
    std::fflush(stdout);
    _exit(0);
}

} // namespace

int main()
{
    // Paths of the distinct log's length (40 characters on average).
    std::vector<std::string> paths;
    for (int i = 0; i < 1'000'000; ++i)
        paths.push_back(
            "/u" + std::to_string(i) + "/presentations/logstash-2013/images/" + std::to_string(i % 97) + ".png");
    measure("1,000,000 distinct paths, once each", paths, 1);
    std::vector<std::string> hosts;
    for (std::uint32_t i = 0; i < 175'000; ++i) {
        std::uint32_t address = i * 2654435761u;
        hosts.push_back(std::to_string(address >> 24) + "." + std::to_string(address >> 16 & 255) + "."
            + std::to_string(address >> 8 & 255) + "." + std::to_string(address & 255));
    }
    measure("175,000 client addresses, six times each", hosts, 6);
}
