// Edit-panel passes on a 24 MP picture, with vips (one thread) on the same
// picture for comparison when it is installed.
#include "platform/parallel/ParallelFor.h"
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include "corrections/ops/GeometryOps.h"
#include "corrections/ops/ToneOps.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

using namespace benchsupport;

// ---- our routines ---------------------------------------------------------

// Each preview is a copy of the base picture followed by the pass.
void BM_BrightnessContrast(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    for (auto _ : state) {
        ApplyBrightnessContrast(bmp, {30, 60});
        benchmark::DoNotOptimize(bmp.Bits());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void BM_ColorBalance(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    for (auto _ : state) {
        ApplyColorBalance(bmp, {20, -10, 5});
        benchmark::DoNotOptimize(bmp.Bits());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void BM_PreviewCopyAndBalance(benchmark::State& state)
{
    const TBitmap32& base = Picture();
    TBitmap32 bmp = base;
    for (auto _ : state) {
        bmp = base;
        ApplyColorBalance(bmp, {20, -10, 5});
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

void BM_RotateFree(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TBitmap32 bmp = Picture();
        state.ResumeTiming();
        RotateFree(bmp, 10, state.range(0) != 0);
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

}  // namespace

BENCHMARK(BM_BrightnessContrast)->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorBalance)->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewCopyAndBalance)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateFree)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    // The references here run on one thread; so do the routines (bench_parallel
    // measures all cores).
    qv::SetParallelThreadCount(1);
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    // vips, one thread, from its own file format; the plain copy is the
    // baseline of process start and file traffic.
    RegisterVipsLinear();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
