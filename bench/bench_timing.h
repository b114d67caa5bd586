// Timing helpers shared by the benchmarks: each figure is the median of several runs, and each
// benchmark prints its ratio to a reference measured in the same run, so a busy machine moves
// both sides alike.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace bench {

// Microseconds one call of `work` takes: the median over `runs` runs of `calls` calls each.
template <class Work> double median_us(int runs, int calls, Work&& work)
{
    std::vector<double> per_call;
    work(); // warms caches and lazy set-up
    for (int run = 0; run < runs; ++run) {
        auto const start = std::chrono::steady_clock::now();
        for (int call = 0; call < calls; ++call)
            work();
        std::chrono::duration<double, std::micro> const elapsed = std::chrono::steady_clock::now() - start;
        per_call.push_back(elapsed.count() / calls);
    }
    std::nth_element(per_call.begin(), per_call.begin() + runs / 2, per_call.end());
    return per_call[runs / 2];
}

// One result line: what was measured, its reference, their ratio and the goal for that ratio.
inline void report(const char* what, double now_us, const char* reference, double reference_us, const char* goal)
{
    std::printf("%-34s %12.3f us | %-40s %12.3f us | ratio %8.2f | goal %s\n", what, now_us, reference, reference_us,
        now_us / reference_us, goal);
}

} // namespace bench
