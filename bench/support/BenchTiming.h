#pragma once

// Timing shared by the benchmarks: the best of a few runs of a function, and
// the start of a benchmark program.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace benchsupport {

// The shortest of `runs` runs, in seconds.
inline double BestSeconds(const std::function<void()>& run, int runs)
{
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// The start of a benchmark program: false when the arguments are not
// understood (the program then ends with 1).
inline bool StartBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

}  // namespace benchsupport
