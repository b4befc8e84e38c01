// Gaussian blur, noise median and the lighting correction on a 24 MP
// picture, one thread, with vips (one thread) blurring the same picture for
// comparison when it is installed. Prints the ratios the targets are set in.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include "corrections/filters/FilterOps.h"
#include "corrections/lighting/ShadowsHighlights.h"
#include "effects/filters/GaussianBlur.h"
#include "platform/parallel/ParallelFor.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace benchsupport;

void BM_GaussianBlurBitmap32(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    for (auto _ : state) {
        GaussianBlurBitmap32(bmp, double(state.range(0)));
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

void BM_NoiseMedian30x30(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    for (auto _ : state) {
        MedianFilter(bmp, 30, 30);
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

void BM_AdjustShadowsHighlights(benchmark::State& state)
{
    const TBitmap32& src = Picture();
    TBitmap32 dst(kWidth, kHeight);
    for (auto _ : state) {
        AdjustShadowsHighlights(src, dst, FixedLightingParams(150, 150));
        benchmark::DoNotOptimize(dst.Bits());
    }
}

// vips's own blur of the same picture: its run minus a run that only reads
// and writes the same file. Negative when vips is missing.
double VipsGaussBlurSeconds(double sigma)
{
    const std::string vips = FindTool("vips");
    if (vips.empty())
        return -1;
    setenv("VIPS_CONCURRENCY", "1", 1);
    const Workspace& w = Files();
    const std::string v = w.File("picture.v");
    if (std::system(("'" + vips + "' copy '" + w.ppm + "' '" + v + "'").c_str()) != 0)
        return -1;
    auto run = [](const std::string& command) {
        return BestSeconds([&] {
            if (std::system(command.c_str()) != 0)
                std::fprintf(stderr, "failed: %s\n", command.c_str());
        }, 3);
    };
    const double copy = run("'" + vips + "' copy '" + v + "' '" + w.File("o_copy.v") + "'");
    const double blur = run("'" + vips + "' gaussblur '" + v + "' '" + w.File("o_blur.v") + "' " + std::to_string(sigma));
    return blur - copy;
}

}  // namespace

BENCHMARK(BM_GaussianBlurBitmap32)->Arg(2)->Arg(20)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoiseMedian30x30)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustShadowsHighlights)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qv::SetParallelThreadCount(1);  // the targets are set for one thread
    Picture();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    TBitmap32 bmp = Picture();
    const double blur = BestSeconds([&] { GaussianBlurBitmap32(bmp, 20); }, 3);
    bmp = Picture();
    const double median = BestSeconds([&] { MedianFilter(bmp, 30, 30); }, 1);
    TBitmap32 dst(kWidth, kHeight);
    const double lighting = BestSeconds([&] { AdjustShadowsHighlights(Picture(), dst, FixedLightingParams(150, 150)); }, 3);
    std::printf("median 30x30: %.0f ms, %.2f x one Gaussian blur r=20 (%.0f ms); target under 10\n", median * 1e3,
                median / blur, blur * 1e3);
    std::printf("shadows and highlights: %.0f ms, %.2f x one Gaussian blur; target within 2\n", lighting * 1e3,
                lighting / blur);
    const double vips = VipsGaussBlurSeconds(20);
    if (vips > 0)
        std::printf("Gaussian blur r=20: ours %.0f ms, vips gaussblur sigma 20 %.0f ms, ratio ours/vips %.2f; target "
                    "at most 1\n",
                    blur * 1e3, vips * 1e3, blur / vips);
    else
        std::printf("vips not found: blur comparison skipped\n");
    return 0;
}
