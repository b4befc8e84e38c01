// Filter library on a 24 MP picture: hue/saturation/lightness against memcpy
// of the picture (on each vector path the machine has) and ImageMagick's
// modulate (called in this process), one thread against one thread, then all
// cores against all cores.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/MagickReference.h"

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


int main(int argc, char** argv)
{
    PinOneThread();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const TBitmap32& src = Picture();
    TBitmap32 dst(kWidth, kHeight);
    // Each vector path this machine has: sixteen lanes where it has AVX-512,
    // and the eight an AVX2 machine runs (the target holds on both).
    const int machineLanes = HueSatLightLanes();
    for (const int lanes : {16, 8}) {
        if (lanes > machineLanes)
            continue;
        SetHueSatLightLanes(lanes);
        Compare("hue/saturation/lightness, " + std::to_string(lanes) + " lanes (" +
                    (lanes == 16 ? "AVX-512" : "AVX2") + " path)",
                [&] { AdjustHueSatLight32(src, dst, 20, 50, 10); }, "memcpy of the picture",
                MemcpyOfPicture(src.ByteSize()), 10.0);
    }
    SetHueSatLightLanes(machineLanes);
    // ImageMagick's modulate does the same kind of work (HSL round trip of
    // every pixel); it works in place on its own copy of the picture.
    MagickPicture magick(src);
    TBitmap32 inPlace = src;
    Compare("hue/saturation/lightness, in place", [&] { AdjustHueSatLight32(inPlace, inPlace, -15, 100, 0); },
            "ImageMagick MagickModulateImage", [&] { MagickModulate(magick, 105, 130, 111); }, kNoTarget,
            kMagickThreads, 3);
    return 0;
}
