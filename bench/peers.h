// The peers the benchmark compares with: other web log analysers run on the same file when
// they are installed, and the programs' own whole runs. Each run's wall time, processor time and
// peak resident memory are measured; a peer that is missing is skipped.
#pragma once

#include <time.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct process_run {
    double seconds { 0 }; // wall
    double cpu_seconds { 0 }; // user and system, the process and its children
    double peak_mb { 0 }; // peak resident memory
    timespec started {}; // on the monotonic clock, just before the process was started
};

struct peer_run {
    std::string name;
    std::optional<process_run> run; // none when the peer is not installed or failed
    std::string note; // why there is no run
};

// Whether `program` is an executable file in a folder of PATH.
bool on_path(const std::string& program);

// Runs `arguments` in `folder` with `environment` added to this process's, its output thrown
// away; the measured run, or none with the reason in `note`.
std::optional<process_run> run_measured(std::vector<std::string> arguments, const std::filesystem::path& folder,
    const std::vector<std::string>& environment, std::string& note);

// The peers that are installed, by name: "goaccess", "webalizer".
std::vector<std::string> installed_peers();

// One run of the peer `name` on `log`, writing its report into `work`, a folder of its own for
// this run (made when missing): Webalizer with -p -f keeps state there, so a folder it already
// wrote in would make the run incremental.
peer_run run_peer(const std::string& name, const std::filesystem::path& log, const std::filesystem::path& work);
