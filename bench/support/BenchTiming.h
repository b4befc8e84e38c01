#pragma once

// Timing shared by the benchmarks: the median of a few runs of a function, and
// the start of a benchmark program.
#include <benchmark/benchmark.h>

#include "bench/support/Median.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace benchsupport {

// The median of `runs` runs, in seconds.
inline double MedianSeconds(const std::function<void()>& run, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return Median(std::move(times));
}

// The start of a benchmark program: false when the arguments are not
// understood (the program then ends with 1).
inline bool StartBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

}  // namespace benchsupport
