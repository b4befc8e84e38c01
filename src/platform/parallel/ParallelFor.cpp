#include "platform/parallel/ParallelFor.h"
#include "platform/parallel/CoreCount.h"
#include "platform/parallel/ThreadHeap.h"
#include "platform/parallel/WorkerFailure.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <sched.h>

namespace qv {

int UsableCoreCount() {
    // The affinity mask, not the machine's core count: a process confined to
    // a few cores (taskset, a container's cpuset) gains nothing from more
    // threads than it may run at once.
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = 0;
    if (sched_getaffinity(0, sizeof set, &set) == 0) n = CPU_COUNT(&set);
    if (n <= 0) n = static_cast<int>(std::thread::hardware_concurrency());
    return std::clamp(n, 1, 64);
}

namespace {

thread_local bool tInsideBand = false;

#if defined(__x86_64__) || defined(__i386__)
// Code built for the plain instruction set (most of the pixel loops) runs
// several times slower while the upper halves of the 256-bit registers hold
// anything: library code that leaves them so (the toolkit's painting does,
// just before the view's reduction runs in a repaint) taxes every plain
// vector instruction after it. Each band clears them before it starts; the
// call is a boundary across which no vector register lives.
__attribute__((target("avx"), noinline)) void ClearUpperVectorHalvesAvx() { __builtin_ia32_vzeroupper(); }
void ClearUpperVectorHalves() {
    static const bool hasAvx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    if (hasAvx) ClearUpperVectorHalvesAvx();
}
inline void CpuRelax() { __builtin_ia32_pause(); }
#else
void ClearUpperVectorHalves() {}
inline void CpuRelax() {}
#endif

int MachineThreads() { return UsableCoreCount(); }

// One job at a time. Each job is its own object, so a worker that wakes late
// only ever sees the exhausted counter of a finished job, never a new job's.
struct Job {
    const BandBody* body = nullptr;
    int count = 0;
    int bands = 0;
    unsigned generation = 0;
    std::atomic<int> next{0};
    // Workers that may still join: the pool can hold more workers than the
    // thread count now asks for (it was set higher before), and those must
    // not take bands.
    std::atomic<int> seats{0};
    std::atomic<int> pending{0};     // bands not yet finished
    std::mutex errorMutex;
    std::exception_ptr error;        // guarded by errorMutex
};

class Pool {
public:
    static Pool& Instance() {
        static Pool pool;
        return pool;
    }

    int Threads() const { return threads_.load(std::memory_order_relaxed); }

    void SetThreads(int n) {
        threads_.store(n <= 0 ? MachineThreads() : std::min(n, 64), std::memory_order_relaxed);
    }

    void Run(int count, const BandBody& body, int minPerBand, int bandsPerThread) {
        const int wanted = Threads();
        const int minBand = std::max(1, minPerBand);
        const int maxBands = std::max(1, (count + minBand - 1) / minBand);
        const int bands = std::min(wanted * std::clamp(bandsPerThread, 1, 16), maxBands);
        if (bands <= 1 || tInsideBand) {
            RunBand(body, 0, count);
            return;
        }
        if (wanted <= 1) {
            // The same bands, all on this thread: no worker is woken.
            std::exception_ptr error;
            for (int b = 0; b < bands; ++b) {
                const auto [begin, end] = Band(count, bands, b);
                try {
                    RunBand(body, begin, end);
                } catch (...) {
                    if (!error) error = std::current_exception();
                }
            }
            if (error) std::rethrow_exception(error);
            return;
        }
        std::lock_guard<std::mutex> oneJob(jobMutex_);
        auto job = std::make_shared<Job>();
        job->body = &body;
        job->count = count;
        job->bands = bands;
        job->pending.store(bands, std::memory_order_relaxed);
        job->seats.store(std::min(bands, wanted) - 1, std::memory_order_relaxed);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            EnsureWorkers(std::min(bands, wanted) - 1);
        }
        // The workers sleep on the generation itself (a futex, no mutex to
        // take in turn as they wake): the job is in place before it changes.
        job->generation = generation_.load(std::memory_order_relaxed) + 1;
        current_.store(job, std::memory_order_release);
        generation_.store(job->generation, std::memory_order_release);
        generation_.notify_all();
        WorkOnJob(*job);
        WaitUntilDone(*job);
        current_.store(nullptr, std::memory_order_release);
        if (job->error) std::rethrow_exception(job->error);
    }

private:
    Pool() { SetThreads(0); }

    ~Pool() {
        stop_.store(true, std::memory_order_release);
        generation_.fetch_add(1, std::memory_order_release);
        generation_.notify_all();
        for (auto& t : workers_) t.join();
    }

    // The workers' last bands end about when the caller's do: a short wait
    // on the counter spares the caller a sleep and a wake-up (tens of
    // microseconds, some per cent of a memory-bound pass on all cores)
    // before it sleeps until the last band ends. Kept short, so a worker
    // waiting for this core on a busy machine is not held up for long.
    static void WaitUntilDone(Job& job) {
        const auto spinUntil = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
        for (;;) {
            const int left = job.pending.load(std::memory_order_acquire);
            if (left == 0) return;
            if (std::chrono::steady_clock::now() < spinUntil) {
                CpuRelax();
            } else {
                job.pending.wait(left, std::memory_order_acquire);
            }
        }
    }

    static void RunBand(const BandBody& body, int begin, int end) {
        const bool outer = tInsideBand;
        tInsideBand = true;
        ClearUpperVectorHalves();
        try {
            body(begin, end);
        } catch (...) {
            tInsideBand = outer;
            throw;
        }
        tInsideBand = outer;
    }

    // Called with mutex_ held. A thread the system refuses is done without:
    // the job's bands are claimed by whichever threads run, the caller
    // always among them, so the work and its result stay the same.
    void EnsureWorkers(int n) {
        if (static_cast<int>(workers_.size()) >= n) return;
        workers_.reserve(n);  // a started thread is never lost to a failed push
        while (static_cast<int>(workers_.size()) < n) {
            try {
                std::function<void()> run = Guarded([this] { WorkerLoop(); });
                workers_.push_back(starter_ ? starter_(std::move(run)) : std::thread(std::move(run)));
            } catch (const std::system_error&) {
                return;
            }
        }
    }

public:
    void StartWorkers() {
        std::lock_guard<std::mutex> lock(mutex_);
        EnsureWorkers(Threads() - 1);
    }

    void SetStarter(ThreadStarter starter) {
        std::lock_guard<std::mutex> oneJob(jobMutex_);
        std::lock_guard<std::mutex> lock(mutex_);
        starter_ = std::move(starter);
    }

private:

    // Equal bands, the remainder spread over the first ones: deterministic.
    static std::pair<int, int> Band(int count, int bands, int b) {
        const int base = count / bands, extra = count % bands;
        const int begin = b * base + std::min(b, extra);
        return {begin, begin + base + (b < extra ? 1 : 0)};
    }

    // Claims bands of the job until none is left.
    static void WorkOnJob(Job& job) {
        for (;;) {
            const int b = job.next.fetch_add(1);
            if (b >= job.bands) return;
            const auto [begin, end] = Band(job.count, job.bands, b);
            try {
                RunBand(*job.body, begin, end);
            } catch (...) {
                std::lock_guard<std::mutex> lock(job.errorMutex);
                if (!job.error) job.error = std::current_exception();
            }
            if (job.pending.fetch_sub(1, std::memory_order_acq_rel) == 1) job.pending.notify_all();
        }
    }

    void WorkerLoop() {
        // A band's row buffers come from this thread's own heap: laid out
        // now, the worker's first band does not pay for its fresh pages.
        PrepareThreadHeap();
        unsigned seen = 0;
        for (;;) {
            const unsigned now = generation_.load(std::memory_order_acquire);
            if (now == seen) {
                generation_.wait(seen, std::memory_order_acquire);
                continue;
            }
            if (stop_.load(std::memory_order_acquire)) return;
            const std::shared_ptr<Job> job = current_.load(std::memory_order_acquire);
            // A job published after `now` is this wake-up's too: it is not
            // taken a second time when its generation is seen.
            seen = job ? job->generation : now;
            if (job && job->seats.fetch_sub(1) > 0) WorkOnJob(*job);
        }
    }

    std::atomic<int> threads_{1};
    std::mutex jobMutex_;
    std::mutex mutex_;  // the workers and the starter
    std::vector<std::thread> workers_;
    ThreadStarter starter_;
    std::atomic<std::shared_ptr<Job>> current_;
    std::atomic<unsigned> generation_{0};
    std::atomic<bool> stop_{false};
};

} // namespace

void ParallelFor(int count, const BandBody& body, int minPerBand, int bandsPerThread) {
    if (count <= 0) return;
    Pool::Instance().Run(count, body, minPerBand, bandsPerThread);
}

bool InsideParallelBand() { return tInsideBand; }

int ParallelThreadCount() { return Pool::Instance().Threads(); }

void SetParallelThreadCount(int threads) { Pool::Instance().SetThreads(threads); }

void SetParallelThreadStarter(ThreadStarter starter) { Pool::Instance().SetStarter(std::move(starter)); }

void StartParallelWorkers() { Pool::Instance().StartWorkers(); }

} // namespace qv
