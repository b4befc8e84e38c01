#pragma once
// Row-parallel loops for full-size pixel routines.
//
// ParallelFor splits [0, count) into contiguous bands and runs body(begin, end)
// once per band on a small pool of worker threads (the caller works too). Every
// index lands in exactly one band, so a routine whose rows are independent gives
// the same pixels for any thread count. A call made from inside a band runs
// serially on that thread, so nested use cannot deadlock. The first exception a
// band throws is rethrown on the calling thread after all bands have finished.
// A worker that cannot be started (no memory or threads left) is done
// without: its bands go to the threads there are, the calling one included,
// with the same result.
#include <functional>
#include <thread>

namespace qv {

using BandBody = std::function<void(int begin, int end)>;

// minPerBand keeps small jobs on one thread (a band never holds fewer indices,
// except the last). bandsPerThread (1 to 16) cuts the job finer than one band
// a thread: the threads take the bands as they get free, so a thread the
// system runs late (the machine busy with other work) holds up only a small
// band. For work bound by memory, where a band costs little to start.
void ParallelFor(int count, const BandBody& body, int minPerBand = 16, int bandsPerThread = 1);

// The bands a thread for work cut fine: rows of unequal cost (a turned
// picture covers those near its corners only in part) or a pass bound by
// memory whose threads wake one after another.
inline constexpr int kFineBandsPerThread = 8;

// True on a thread while it runs a band of ParallelFor.
bool InsideParallelBand();

// The number of threads ParallelFor uses (at least 1).
int ParallelThreadCount();

// 0 follows the machine's cores; 1 runs everything on the calling thread.
void SetParallelThreadCount(int threads);

// Starts the workers the thread count asks for, if not yet there, without
// waiting for them; each lays out its heap as it starts. The next parallel
// job then waits neither for new threads nor for their fresh memory.
void StartParallelWorkers();

// How the pool starts a worker thread; tests make it fail. An empty function
// puts std::thread back.
using ThreadStarter = std::function<std::thread(std::function<void()> run)>;
void SetParallelThreadStarter(ThreadStarter starter);

} // namespace qv
