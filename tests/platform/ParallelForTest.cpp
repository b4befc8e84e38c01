#include "platform/parallel/ParallelFor.h"

#include <gtest/gtest.h>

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

} // namespace
