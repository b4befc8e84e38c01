#include "platform/parallel/ParallelFor.h"
#include "platform/parallel/CoreCount.h"
#include "platform/parallel/WorkerFailure.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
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
#else
void ClearUpperVectorHalves() {}
#endif

int MachineThreads() { return UsableCoreCount(); }

// One job at a time. Each job is its own object, so a worker that wakes late
// only ever sees the exhausted counter of a finished job, never a new job's.
struct Job {
    const BandBody* body = nullptr;
    int count = 0;
    int bands = 0;
    std::atomic<int> next{0};
    int pending = 0;                 // guarded by the pool's mutex
    std::exception_ptr error;        // guarded by the pool's mutex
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
        std::lock_guard<std::mutex> oneJob(jobMutex_);
        auto job = std::make_shared<Job>();
        job->body = &body;
        job->count = count;
        job->bands = bands;
        job->pending = bands;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            EnsureWorkers(std::min(bands, wanted) - 1);
            current_ = job;
            ++generation_;
        }
        wake_.notify_all();
        WorkOnJob(*job);
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return job->pending == 0; });
        current_.reset();
        if (job->error) std::rethrow_exception(job->error);
    }

private:
    Pool() { SetThreads(0); }

    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (auto& t : workers_) t.join();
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
    void SetStarter(ThreadStarter starter) {
        std::lock_guard<std::mutex> oneJob(jobMutex_);
        std::lock_guard<std::mutex> lock(mutex_);
        starter_ = std::move(starter);
    }

private:

    // Claims bands of the job until none is left.
    void WorkOnJob(Job& job) {
        for (;;) {
            const int b = job.next.fetch_add(1);
            if (b >= job.bands) return;
            // Equal bands, the remainder spread over the first ones: deterministic.
            const int base = job.count / job.bands, extra = job.count % job.bands;
            const int begin = b * base + std::min(b, extra);
            const int end = begin + base + (b < extra ? 1 : 0);
            std::exception_ptr failure;
            try {
                RunBand(*job.body, begin, end);
            } catch (...) {
                failure = std::current_exception();
            }
            std::lock_guard<std::mutex> lock(mutex_);
            if (failure && !job.error) job.error = failure;
            if (--job.pending == 0) done_.notify_all();
        }
    }

    void WorkerLoop() {
        unsigned long seen = 0;
        for (;;) {
            std::shared_ptr<Job> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [&] { return stop_ || generation_ != seen; });
                if (stop_) return;
                seen = generation_;
                job = current_;
            }
            if (job) WorkOnJob(*job);
        }
    }

    std::atomic<int> threads_{1};
    std::mutex jobMutex_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::vector<std::thread> workers_;
    ThreadStarter starter_;
    std::shared_ptr<Job> current_;
    unsigned long generation_ = 0;
    bool stop_ = false;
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

} // namespace qv
