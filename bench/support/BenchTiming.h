#pragma once

// Timing shared by the benchmarks: the best of a few runs of a function, a
// shell command timed per run, and a console reporter that keeps each
// benchmark's mean time so a program can print our time over a reference's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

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

// Times one shell command per iteration (wall clock: the work is in a child).
inline void RunCommand(benchmark::State& state, const std::string& command)
{
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        const auto t1 = std::chrono::steady_clock::now();
        if (rc != 0) {
            state.SkipWithError(("command failed: " + command).c_str());
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
}

// The start of a benchmark program: false when the arguments are not
// understood (the program then ends with 1).
inline bool StartBenchmarks(int& argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

// Keeps the mean time per run of every benchmark for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.iterations > 0 && r.run_type == Run::RT_Iteration) {
                const std::string name = r.benchmark_name();
                seconds[name.substr(0, name.find('/'))] = r.real_accumulated_time / double(r.iterations);
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

constexpr const char* kToolCopy = "vips_copy_baseline";

// Registers a tool's plain copy of the picture (kToolCopy) and its run of the
// operation (`name`), each timed per run over `iterations` runs.
inline void RegisterToolRuns(const char* name, const std::string& copyCommand, const std::string& command,
                             int iterations)
{
    benchmark::RegisterBenchmark(kToolCopy, RunCommand, copyCommand)
        ->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(name, RunCommand, command)
        ->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
}

// Registers a tool's command, timed per run.
inline void RegisterCommand(const char* name, const std::string& command, int iterations = 3)
{
    benchmark::RegisterBenchmark(name, RunCommand, command)
        ->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
}

// Prints "<label>: ours / reference = r", the reference being the tool's
// run less its baseline run, when all three were timed.
inline void PrintRatio(RatioReporter& r, const char* ours, const char* tool, const char* baseline, const char* label)
{
    const double mine = r.seconds[ours], theirs = r.seconds[tool] - r.seconds[baseline];
    if (mine > 0 && theirs > 0)
        std::printf("%s: ours / reference = %.2f\n", label, mine / theirs);
}

// Prints "<label>: ours / (tool run - tool copy)" when all three were timed.
inline void PrintToolRatio(RatioReporter& reporter, const char* ours, const char* tool, const char* label)
{
    const double mine = reporter.seconds[ours];
    const double base = reporter.seconds[kToolCopy];
    const double theirs = reporter.seconds[tool];
    if (mine > 0 && theirs - base > 0)
        std::printf("%s: %.2f\n", label, mine / (theirs - base));
}

// The end of a program with one tool comparison: runs every registered
// benchmark and, when the tool ran (`compared`), prints our time over its work.
inline int RunAndPrintToolRatio(bool compared, const char* ours, const char* tool, const char* label)
{
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (compared)
        PrintToolRatio(reporter, ours, tool, label);
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchsupport
