// The lens correction and the vignette on a 24 MP picture, one thread:
// the correction (one inverse mapping with bilinear sampling per output
// pixel) against vips mapim over a precomputed map of the same size, and the
// full-size vignette with its blur against one Gaussian blur of the same
// radius. Prints the ratios the targets are set in.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "bench/support/BenchPicture.h"
#include "bench/support/BenchTiming.h"

#include "corrections/vignette/VignetteOps.h"
#include "effects/filters/GaussianBlur.h"
#include "effects/geometry/Geometry.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/Globals.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace benchsupport;

// What the lens dialog's correction calls.
void LensCorrection()
{
    const TBitmap32& src = Picture();
    int w = 0, h = 0;
    std::vector<uint32_t> out = geometry(src.Width(), src.Height(), src.ConstBits(), &w, &h, 40, 20, -10, 0, 3.0f,
                                         false, false, false);
    benchmark::DoNotOptimize(out.data());
    deleteArray(out);
}

void BM_LensCorrection(benchmark::State& state)
{
    for (auto _ : state)
        LensCorrection();
}

// The vignette's Apply: the mask read and the effect with blur 20 made on
// the whole picture (radius 20 / 10 * 6000 / 1000 = 12).
TVignetteSettings BlurredVignette()
{
    TVignetteSettings s;
    s.SetBlurUse(true);
    s.SetBlur(20);
    return s;
}

void BM_VignetteFullSize(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TBitmap32 bmp = Picture();
        bmp.Bits();  // its own memory, as the command's working copy
        state.ResumeTiming();
        TVignetteSettings s = BlurredVignette();
        const TBitmap32 mask = LoadVignetteMask(ProgramDir, s.GetMaskFormNum());
        GenerateVignette(bmp, s, mask);
        benchmark::DoNotOptimize(bmp.ConstBits());
    }
}

void BM_GaussianBlurSameRadius(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TBitmap32 bmp = Picture();
        bmp.Bits();
        state.ResumeTiming();
        GaussianBlurBitmap32(bmp, 12.0);
        benchmark::DoNotOptimize(bmp.ConstBits());
    }
}

}  // namespace

BENCHMARK(BM_LensCorrection)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VignetteFullSize)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussianBlurSameRadius)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);  // the program folder with the masks
    ProgramDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    qv::SetParallelThreadCount(1);  // the targets are set for one thread
    Picture();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;

    bool compared = false;
    if (const VipsPicture vips = PrepareVipsPicture()) {
        const Workspace& w = Files();
        const std::string& in = vips.in;
        const std::string& v = vips.v;
        // The map: every output pixel's source point, shifted by a fraction so
        // that every sample is a true bilinear one.
        const bool ok = std::system((in + "xyz '" + w.File("xy.v") + "' " + std::to_string(kWidth) + " " +
                         std::to_string(kHeight)).c_str()) == 0 &&
            std::system((in + "linear '" + w.File("xy.v") + "' '" + w.File("map.v") + "' '1 1' '0.3 0.6'").c_str()) == 0;
        if (ok) {
            RegisterToolRuns("vips_mapim_bilinear", vips.Copy(),
                             in + "mapim '" + v + "' '" + w.File("o_map.v") + "' '" + w.File("map.v") +
                                 "' --interpolate bilinear",
                             3);
            compared = true;
        } else {
            std::fprintf(stderr, "vips could not prepare the map: comparison skipped\n");
        }
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (compared)
        PrintToolRatio(reporter, "BM_LensCorrection", "vips_mapim_bilinear",
                       "lens correction / (vips mapim bilinear - copy), target at most 1");
    const double vignette = reporter.seconds["BM_VignetteFullSize"];
    const double blur = reporter.seconds["BM_GaussianBlurSameRadius"];
    if (vignette > 0 && blur > 0)
        std::printf("vignette with blur / one Gaussian blur of the same radius: %.2f, target at most 2\n",
                    vignette / blur);
    benchmark::Shutdown();
    return 0;
}
