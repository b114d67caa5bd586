// The peers the benchmark compares with: other web log analysers run on the same file when
// they are installed. Each run's wall time is measured; a peer that is missing is skipped.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct peer_run {
    std::string name;
    std::optional<double> seconds; // none when the peer is not installed or failed
    std::string note; // why there is no time
};

// goaccess and webalizer on `log`, writing their reports into `work` (made when missing).
std::vector<peer_run> run_peers(const std::filesystem::path& log, const std::filesystem::path& work);
