// Filter library on a 24 MP picture, with single-threaded command-line
// tools on the same picture for comparison when they are installed.
#include "platform/parallel/ParallelFor.h"
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include "effects/filters/BlurPasses.h"
#include "effects/filters/DisplaceMap.h"
#include "effects/filters/HueSatLight.h"
#include "effects/filters/Noise.h"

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

void BM_AdjustHueSatLight32(benchmark::State& state)
{
    const TBitmap32& src = Picture();
    TBitmap32 dst(kWidth, kHeight);  // allocated and touched outside the timing
    for (auto _ : state) {
        AdjustHueSatLight32(src, dst, 20, 50, 10);
        benchmark::DoNotOptimize(dst.Bits());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void BM_AdjustHueSatLight32_InPlace(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    for (auto _ : state) {
        AdjustHueSatLight32(bmp, bmp, -15, 100, 0);
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

void BM_BlurBitmapPasses(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    for (auto _ : state) {
        BlurBitmapPasses(bmp, int(state.range(0)));
        benchmark::DoNotOptimize(bmp.Bits());
    }
    state.SetLabel(std::to_string(state.range(0) + 1) + " passes");
}

void BM_DisplaceByMap(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    const TBitmap32& map = Picture();
    for (auto _ : state) {
        DisplaceByMap(bmp, map, bmp, 8, 30);
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

void BM_AddChannelNoise(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    TNoiseRandom rng(1);
    for (auto _ : state) {
        AddChannelNoise(bmp, 20, rng);
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

} // namespace

BENCHMARK(BM_AdjustHueSatLight32)->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustHueSatLight32_InPlace)->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlurBitmapPasses)->Arg(0)->Arg(9)->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplaceByMap)->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AddChannelNoise)->MinTime(3.0)->Unit(benchmark::kMillisecond);

// Our routines run for at least 3 s each so that the first touch of a new
// output picture (page faults) is spread over many runs.
int main(int argc, char** argv)
{
    // The references here run on one thread; so do the routines (bench_parallel
    // measures all cores).
    qv::SetParallelThreadCount(1);
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;

    // ImageMagick, one thread, reading a pixel cache file and writing nothing,
    // so that the time is the operation's; the plain read is the baseline.
    const std::string convert = FindTool("convert");
    if (convert.empty()) {
        std::fprintf(stderr, "ImageMagick convert not found: comparison skipped\n");
    } else {
        const Workspace& w = Files();
        const std::string mpc = w.File("picture.mpc");
        const std::string prep = "'" + convert + "' '" + w.ppm + "' '" + mpc + "'";
        if (std::system(prep.c_str()) == 0) {
            const std::string base = "'" + convert + "' -limit thread 1 '" + mpc + "' ";
            benchmark::RegisterBenchmark("IM_convert_read_baseline", RunCommand, base + "null:")
                ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("IM_convert_modulate", RunCommand,
                                         base + "-modulate 105,130,111 null:")
                ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
        } else {
            std::fprintf(stderr, "ImageMagick could not prepare the picture: comparison skipped\n");
        }
    }

    RegisterVipsLinear();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
