#pragma once

// How every benchmark compares the program with a reference: both sides on
// the same number of threads (one each, then all usable cores each where the
// reference has threads of its own), run alternately in this process, each
// side's median run kept. Every comparison prints one result row:
//
//   result: <work> | <n> thread(s) | ours <ms> | <reference> | <ms> | ratio <r> | target <= <t> | met
//
// (a row of memory has MB where the others have ms)
//
// The ratio is always our time over the reference's (smaller is better); a
// target is stated for one thread, the all-cores row is printed only.
// scripts/bench gathers these rows into one table.
#include <concepts>
#include <functional>
#include <string>
#include <utility>

namespace benchsupport {

using Work = std::function<void()>;
// Sets the reference's own thread count (1, or all usable cores).
using ThreadSetter = std::function<void(int)>;

// One side of a comparison: `run` is timed, `prepare` (optional) runs
// untimed before every run (to restore a picture an operation changes in
// place, for example).
struct Task {
    Work run;
    Work prepare;
    template <class F>
        requires std::invocable<F&>
    Task(F f) : run(std::move(f)) {}
    Task(Work prepareEach, Work runTimed) : run(std::move(runTimed)), prepare(std::move(prepareEach)) {}
};

// No target: the row is printed for information.
constexpr double kNoTarget = 0;

// The cores this process may run on (its CPU affinity).
int AllCores();

// Times both sides alternately, `runs` timed runs each after one untimed
// warm-up run each; returns each side's median run in seconds.
std::pair<double, double> TimeAlternately(const Task& ours, const Task& reference, int runs);

// Prints one result row (seconds in, milliseconds out).
void PrintResult(const std::string& work, int threads, double ours, const std::string& reference, double theirs,
                 double target);

// A row of memory instead of time (bytes in, megabytes out): `ours` the
// memory the work took, `theirs` what it is measured against.
void PrintMemoryResult(const std::string& work, int threads, double oursBytes, const std::string& reference,
                       double theirsBytes, double target);

// The comparison: our work and the reference pinned to one thread (the
// program's pool through SetParallelThreadCount(1), the reference through
// `referenceThreads`), then both on all usable cores when `referenceThreads`
// is given; prints a row for each. A reference without threads of its own
// (memcpy, libjpeg) leaves `referenceThreads` empty and gets the one-thread
// row only. The program's pool is left on one thread.
void Compare(const std::string& work, const Task& ours, const std::string& reference, const Task& theirs,
             double target, const ThreadSetter& referenceThreads = {}, int runs = 5);

// Only the one-thread row, for work whose all-cores figure means nothing
// (the program's routine runs on one thread by design).
void CompareOneThread(const std::string& work, const Task& ours, const std::string& reference, const Task& theirs,
                      double target, const ThreadSetter& referenceThreads = {}, int runs = 5);

// Pins the program's pool to one thread (the state every benchmark starts
// from, so its Google Benchmark entries run on one thread too). With
// QV_BENCH_AVX2 set (scripts/bench --avx2) it also keeps the program's
// 512-bit routines (hue/saturation/lightness, the tone tables' mapper) on the
// paths a processor without AVX-512 runs.
void PinOneThread();

// Points the program's folder (ProgramDir) at the build's program folder,
// the folder of this executable, as the program finds it; ends the program
// with a message when the program data is not there.
void UseProgramFolder();

// Gives the run its own HOME and XDG folders under a temporary folder, so a
// benchmark never touches the user's settings; returns that folder.
std::string PrivateHome();

// The memory of a 24 MP 32-bit picture copied into memory already in use,
// both blocks laid out as a picture is (huge pages):
// the memcpy yardstick.
Work MemcpyOfPicture(size_t bytes);

// The system's share of reading a file back: the file `name()` names, read
// with plain read() calls of 1 MB into memory already in use (`bytes` at
// most), nothing checked. An undo to a point on disk cannot take less than
// this: it is the yardstick for reading a backup file, where a memcpy would
// leave out the file cache's own copy.
Work PlainReadOfFile(std::function<std::string()> name, size_t bytes);

}  // namespace benchsupport
