#include "platform/parallel/ParallelFor.h"
#include "platform/parallel/CoreCount.h"
#include "platform/parallel/ThreadHeap.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <numeric>
#include <set>
#include <system_error>
#include <thread>
#include <stdexcept>
#include <vector>

namespace {

struct ThreadCountGuard {
    int saved = qv::ParallelThreadCount();
    ~ThreadCountGuard() { qv::SetParallelThreadCount(saved); }
};

// Cut finer than a band a thread, the job has that many bands, taken by
// the threads there are.
TEST(ParallelFor, EveryIndexRunsExactlyOnceForAnyThreadCount) {
    ThreadCountGuard guard;
    for (int threads : {1, 2, 3, 8}) {
        qv::SetParallelThreadCount(threads);
        for (int perThread : {1, 4}) {
            for (int count : {0, 1, 5, 17, 1000}) {
                std::vector<std::atomic<int>> hits(count);
                std::atomic<int> bands{0};
                qv::ParallelFor(count, [&](int b, int e) {
                    ++bands;
                    for (int i = b; i < e; ++i) hits[i].fetch_add(1);
                }, 1, perThread);
                for (int i = 0; i < count; ++i)
                    ASSERT_EQ(hits[i].load(), 1) << threads << " " << perThread << " " << count << " " << i;
                EXPECT_EQ(bands.load(), count == 0 ? 0 : std::min(count, threads * perThread))
                    << threads << " " << perThread << " " << count;
            }
        }
    }
}

// The pool keeps the workers a higher count started; a lower count, one
// thread above all (the benchmarks' one-thread figures), must keep them out
// of the job however finely it is cut.
TEST(ParallelFor, NoMoreThreadsTakePartThanTheCountAsksFor) {
    ThreadCountGuard guard;
    qv::SetParallelThreadCount(8);
    qv::ParallelFor(8, [](int, int) {}, 1);  // the workers are started
    for (int threads : {1, 2, 3}) {
        qv::SetParallelThreadCount(threads);
        for (int run = 0; run < 10; ++run) {
            std::mutex lock;
            std::set<std::thread::id> ran;
            qv::ParallelFor(64, [&](int, int) {
                {
                    std::lock_guard<std::mutex> hold(lock);
                    ran.insert(std::this_thread::get_id());
                }
                // A band that takes a while, so woken workers find bands left.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }, 1, 16);
            ASSERT_LE(int(ran.size()), threads) << threads << " threads, run " << run;
            if (threads == 1) {
                ASSERT_EQ(ran.count(std::this_thread::get_id()), 1u);
            }
        }
    }
    // On one thread too, a band that throws leaves the others to run first.
    qv::SetParallelThreadCount(1);
    std::atomic<int> done{0};
    EXPECT_THROW(qv::ParallelFor(16, [&](int b, int e) {
        if (b == 0) throw std::runtime_error("band");
        done += e - b;
    }, 1, 4), std::runtime_error);
    EXPECT_EQ(done.load(), 12);
}

TEST(ParallelFor, NestedCallsRunAndExceptionsReachTheCaller) {
    ThreadCountGuard guard;
    qv::SetParallelThreadCount(4);
    std::atomic<long> sum{0};
    qv::ParallelFor(8, [&](int b, int e) {
        for (int i = b; i < e; ++i)
            qv::ParallelFor(10, [&](int b2, int e2) { for (int j = b2; j < e2; ++j) sum += j; }, 1);
    }, 1);
    EXPECT_EQ(sum.load(), 8 * 45);
    EXPECT_THROW(qv::ParallelFor(100, [](int b, int) { if (b > 0) throw std::runtime_error("band"); }, 1),
                 std::runtime_error);
    // The pool still works after a failed job.
    std::atomic<int> n{0};
    qv::ParallelFor(100, [&](int b, int e) { n += e - b; }, 1);
    EXPECT_EQ(n.load(), 100);
}

// A worker the system refuses (std::thread throws when memory or threads
// run out) is done without: no new worker at all, or one and then none, and
// every index still runs once, with the caller's thread taking the bands.
TEST(ParallelFor, WorkersThatCannotStartLeaveTheWorkToTheThreadsThereAre) {
    ThreadCountGuard guard;
    struct StarterGuard {
        ~StarterGuard() { qv::SetParallelThreadStarter({}); }
    } starterGuard;
    for (int allowed : {0, 1}) {
        int attempts = 0;
        qv::SetParallelThreadStarter([&](std::function<void()> run) {
            if (attempts++ < allowed) return std::thread(std::move(run));
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        });
        qv::SetParallelThreadCount(64);
        const int count = 1000;
        std::vector<std::atomic<int>> hits(count);
        std::atomic<int> callerBands{0};
        const auto caller = std::this_thread::get_id();
        EXPECT_NO_THROW(qv::ParallelFor(count, [&](int b, int e) {
            if (std::this_thread::get_id() == caller) {
                ++callerBands;
            } else {
                // Workers an earlier job started may be there, awake before
                // the caller claims a band: they leave it one (for a while).
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                while (callerBands.load() == 0 && std::chrono::steady_clock::now() < until)
                    std::this_thread::yield();
            }
            for (int i = b; i < e; ++i) hits[i].fetch_add(1);
        }, 1));
        EXPECT_GT(attempts, allowed) << "no worker was refused";
        EXPECT_GT(callerBands.load(), 0);
        for (int i = 0; i < count; ++i) ASSERT_EQ(hits[i].load(), 1) << allowed << " " << i;
    }
}

// Page faults the calling thread takes to allocate and write a quarter of a
// megabyte (64 pages), as a band's row buffers are.
long FaultsOfABandsRowBuffers() {
    constexpr size_t kBytes = size_t(256) << 10;
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    std::vector<char> rows(kBytes);
    for (size_t i = 0; i < kBytes; i += 4096) rows[i] = char(i);
    getrusage(RUSAGE_THREAD, &after);
    return after.ru_minflt - before.ru_minflt;
}

// A thread's heap grows into fresh pages, each faulted on its first write
// (on a virtual machine a trap to the host too): a worker's first band, or
// the first command to need so much, paid for them. A new worker lays its
// heap out before it takes a band, as a thread that asks for it does.
TEST(ParallelFor, AThreadsHeapIsLaidOutBeforeItsFirstWork) {
    constexpr long kFewFaults = 8;  // of 64 pages
    {
        long faults = -1;
        std::thread([&] {
            qv::PrepareThreadHeap();
            faults = FaultsOfABandsRowBuffers();
        }).join();
        EXPECT_LT(faults, kFewFaults) << "a thread that laid out its heap";
    }
    ThreadCountGuard guard;
    struct StarterGuard {
        ~StarterGuard() { qv::SetParallelThreadStarter({}); }
    } starterGuard;
    // What the new workers note is shared with them: a worker the system
    // starts late may run its first lines after the test has ended.
    struct Started {
        std::mutex lock;
        std::set<std::thread::id> ids;
    };
    const auto started = std::make_shared<Started>();
    qv::SetParallelThreadStarter([started](std::function<void()> run) {
        return std::thread([started, run = std::move(run)] {
            {
                std::lock_guard<std::mutex> hold(started->lock);
                started->ids.insert(std::this_thread::get_id());
            }
            run();
        });
    });
    // The pool starts workers up to the count (those of earlier tests stay).
    qv::SetParallelThreadCount(64);
    std::set<std::thread::id> measured;
    std::vector<long> workersFaults;
    // On a busy machine the new workers may all start after the older ones
    // have taken every band: the job is run again until one of them has
    // taken its first.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (workersFaults.empty() && std::chrono::steady_clock::now() < giveUp) {
        qv::ParallelFor(64, [&](int, int) {
            {
                // One band at a time: workers beyond the heaps the system
                // makes (eight a core) share one, and one laid-out heap
                // serves one band's buffers at once.
                std::lock_guard<std::mutex> hold(started->lock);
                const std::thread::id id = std::this_thread::get_id();
                if (started->ids.count(id) == 0 || !measured.insert(id).second) return;
                workersFaults.push_back(FaultsOfABandsRowBuffers());
            }
            // The band lasts, so that every worker takes one.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }, 1);
    }
    if (workersFaults.empty()) GTEST_SKIP() << "the pool started no worker";
    EXPECT_LT(*std::max_element(workersFaults.begin(), workersFaults.end()), kFewFaults)
        << "a new worker's first band; " << workersFaults.size() << " workers";
}

// Workers started ahead of a job (after an open, for the first command):
// the job then starts no thread of its own.
TEST(ParallelFor, WorkersStartedAheadLeaveTheNextJobNoThreadToStart) {
    ThreadCountGuard guard;
    struct StarterGuard {
        ~StarterGuard() { qv::SetParallelThreadStarter({}); }
    } starterGuard;
    const auto starts = std::make_shared<std::atomic<int>>(0);
    qv::SetParallelThreadStarter([starts](std::function<void()> run) {
        starts->fetch_add(1);
        return std::thread(std::move(run));
    });
    qv::SetParallelThreadCount(64);
    qv::StartParallelWorkers();
    const int ahead = starts->load();
    std::atomic<int> bands{0};
    qv::ParallelFor(64, [&](int, int) { bands.fetch_add(1); }, 1);
    EXPECT_EQ(bands.load(), 64);
    EXPECT_EQ(starts->load(), ahead) << "threads the job started itself";
}

#if defined(__x86_64__)
// The processor's flag that the upper halves of the 256-bit registers hold
// something on this thread; false where it cannot be read.
bool ReadsUpperHalvesInUse() {
    unsigned a, b, c, d;
    if (!__get_cpuid_count(0xD, 1, &a, &b, &c, &d)) return false;
    return (a & 4u) != 0 && __builtin_cpu_supports("avx");  // XGETBV with ECX = 1
}
bool UpperHalvesInUse() {
    unsigned lo, hi;
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    return (lo & 4u) != 0;
}

// Plain vector code runs several times slower while those halves hold
// anything, as library code (the toolkit's painting) leaves them: the
// calling thread's band and the workers' start with them clear.
TEST(ParallelFor, BandsStartWithTheUpperVectorHalvesClear) {
    if (!ReadsUpperHalvesInUse()) GTEST_SKIP() << "the processor does not report the register state";
    ThreadCountGuard guard;
    for (int threads : {1, 4}) {
        qv::SetParallelThreadCount(threads);
        std::atomic<int> dirtyBands{0};
        // Sets every bit of a 256-bit register, as code built for AVX leaves
        // it when it returns without clearing.
        asm volatile("vcmpps $15, %%ymm1, %%ymm1, %%ymm1" ::: "xmm1");
        ASSERT_TRUE(UpperHalvesInUse());
        qv::ParallelFor(threads * 16, [&](int, int) {
            if (UpperHalvesInUse()) ++dirtyBands;
            asm volatile("vcmpps $15, %%ymm2, %%ymm2, %%ymm2" ::: "xmm2");  // and the band leaves them used
        }, 16);
        EXPECT_EQ(dirtyBands.load(), 0) << threads << " threads";
    }
}
#endif

TEST(ParallelFor, ThreadCountFollowsTheCpuAffinity) {
    ThreadCountGuard guard;
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    if (CPU_COUNT(&saved) < 3) GTEST_SKIP() << "needs at least three usable cores";
    // Confine this thread to the first two cores it may use, as `taskset -c`
    // would confine the whole program.
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &two);
            ++taken;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
    const int usable = qv::UsableCoreCount();
    qv::SetParallelThreadCount(0);
    const int threads = qv::ParallelThreadCount();
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(usable, 2);
    EXPECT_EQ(threads, 2);
    qv::SetParallelThreadCount(0);
    EXPECT_EQ(qv::ParallelThreadCount(), CPU_COUNT(&saved));
}

} // namespace
