#include "platform/parallel/ParallelFor.h"
#include "platform/parallel/CoreCount.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <atomic>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace {

struct ThreadCountGuard {
    int saved = qv::ParallelThreadCount();
    ~ThreadCountGuard() { qv::SetParallelThreadCount(saved); }
};

TEST(ParallelFor, EveryIndexRunsExactlyOnceForAnyThreadCount) {
    ThreadCountGuard guard;
    for (int threads : {1, 2, 3, 8}) {
        qv::SetParallelThreadCount(threads);
        for (int count : {0, 1, 5, 17, 1000}) {
            std::vector<std::atomic<int>> hits(count);
            qv::ParallelFor(count, [&](int b, int e) {
                for (int i = b; i < e; ++i) hits[i].fetch_add(1);
            }, 1);
            for (int i = 0; i < count; ++i) ASSERT_EQ(hits[i].load(), 1) << threads << " " << count << " " << i;
        }
    }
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
