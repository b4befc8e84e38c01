// The levels and curves lookup pass and the histogram count on a 24 MP
// picture, against a plain copy of the same bytes (memcpy) in the same run.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include "corrections/curves/CurvesOps.h"
#include "corrections/levels/GimpHistogram.h"
#include "corrections/levels/LevelsOps.h"
#include "platform/parallel/ParallelFor.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

using namespace benchsupport;

TLevels SomeLevels()
{
    TLevels l;
    l.low_input[0] = 12;
    l.high_input[0] = 240;
    l.gamma[0] = 1.4;
    l.low_input[2] = 5;
    return l;
}

void BM_LevelsApply(benchmark::State& state)
{
    const TBitmap32& source = Picture();
    TBitmap32 dest(source.Width(), source.Height());
    const TGimpLut lut = LevelsLut(SomeLevels());
    for (auto _ : state) {
        map_through_lut(lut, source, dest);
        benchmark::DoNotOptimize(dest.Bits());
    }
}
BENCHMARK(BM_LevelsApply)->Unit(benchmark::kMillisecond);

void BM_Histogram(benchmark::State& state)
{
    TGimpHistogram32 h;
    for (auto _ : state) {
        h.gimp_histogram_calculate(Picture());
        benchmark::DoNotOptimize(h.gimp_histogram_get_value(0, 7));
    }
}
BENCHMARK(BM_Histogram)->Unit(benchmark::kMillisecond);

void BM_MemcpyReference(benchmark::State& state)
{
    const TBitmap32& source = Picture();
    TBitmap32 dest(source.Width(), source.Height());
    for (auto _ : state) {
        std::memcpy(dest.Bits(), source.Bits(), source.ByteSize());
        benchmark::DoNotOptimize(dest.Bits());
    }
}
BENCHMARK(BM_MemcpyReference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    const TBitmap32& source = Picture();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    TBitmap32 dest(source.Width(), source.Height());
    TBitmap32 copy(source.Width(), source.Height());
    // The commands map through the tables they build from the settings.
    const TLevels levels = SomeLevels();
    TCurves curves;
    curves.points[0][8][0] = 128;
    curves.points[0][8][1] = 150;
    curves.curves_recalculate(0);
    TGimpHistogram32 histogram;
    const double memcpyTime = BestSeconds([&] { std::memcpy(copy.Bits(), source.Bits(), source.ByteSize()); }, 7);
    const double levelsTime = BestSeconds([&] { map_through_lut(LevelsLut(levels), source, dest); }, 7);
    const double curvesTime = BestSeconds([&] { map_through_lut(CurvesLut(curves), source, dest); }, 7);
    const double histTime = BestSeconds([&] { histogram.gimp_histogram_calculate(source); }, 7);
    std::printf("levels LUT: %.1f ms, curves LUT: %.1f ms, histogram: %.1f ms, memcpy: %.1f ms\n", levelsTime * 1e3,
                curvesTime * 1e3, histTime * 1e3, memcpyTime * 1e3);
    std::printf("levels speed / memcpy speed %.2f (needs >= 0.5), curves %.2f (needs >= 0.5), "
                "histogram %.2f (needs >= 1)\n",
                memcpyTime / levelsTime, memcpyTime / curvesTime, memcpyTime / histTime);
    // The work of one thread, as a check that does not depend on how busy
    // the other cores are.
    qv::SetParallelThreadCount(1);
    const double levels1 = BestSeconds([&] { map_through_lut(LevelsLut(levels), source, dest); }, 7);
    const double hist1 = BestSeconds([&] { histogram.gimp_histogram_calculate(source); }, 7);
    qv::SetParallelThreadCount(0);
    std::printf("one thread: levels LUT %.1f ms, histogram %.1f ms (%d threads in use otherwise)\n", levels1 * 1e3,
                hist1 * 1e3, qv::ParallelThreadCount());
    return 0;
}
