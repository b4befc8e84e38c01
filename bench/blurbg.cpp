// Blur background and tilt-shift on a 24 MP picture, one thread: each
// full-size apply against libvips's gaussblur in this process with the same
// radii (the mask feathers and the picture blurs); one thread against one,
// then all cores against all cores.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "bench/support/BenchPicture.h"
#include "bench/support/VipsReference.h"

#include "platform/parallel/ParallelFor.h"
#include "platform/imagesuite/TSelectionMask.h"
#include "retouch/blurbg/BlurBgOps.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace benchsupport;

std::vector<QPoint> Outline()
{
    return {{1200, 800}, {3000, 500}, {4700, 900}, {5000, 2600}, {3900, 3600}, {1800, 3400}, {900, 2200}};
}

TBlurBgParams BlurParams()
{
    TBlurBgParams p;
    p.Blur = 11;
    return p;
}

void BM_BlurBgApply(benchmark::State& state)
{
    for (auto _ : state) {
        TBitmap32 out;
        const bool ok = RunBlurBackground(Picture(), Outline(), BlurParams(), {}, out);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.ConstBits());
    }
}

void BM_TiltShiftApply(benchmark::State& state)
{
    for (auto _ : state) {
        TBitmap32 out;
        RenderTiltShift(Picture(), TTiltShiftParams{}, 1.0, true, out);
        benchmark::DoNotOptimize(out.ConstBits());
    }
}

}  // namespace

BENCHMARK(BM_BlurBgApply)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiltShiftApply)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PinOneThread();  // the targets are set for one thread
    Picture();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // libvips in this process: the same blurs as vips_gaussblur (our
    // Gaussian's radius is its sigma; a selection feather's sigma is half
    // its radius), of the picture and of a one-band mask of its size.
    const VipsRef picture = VipsWrap(Picture());
    VipsRef black;
    VipsCheck(vips_black(black.out(), kWidth, kHeight, nullptr), "black");
    const VipsRef mask = VipsMaterialize(black);
    const TBlurBgParams b = BlurParams();
    const double featherR = SelectionFeatherRadius(kWidth, b.Feather, true, 1.0);
    Compare("blur background apply (RunBlurBackground)", [] {
        TBitmap32 out;
        RunBlurBackground(Picture(), Outline(), BlurParams(), {}, out);
    }, "vips_gaussblur: feather + background",
            VipsSteps({VipsGaussBlur(mask, featherR / 2), VipsGaussBlur(picture, BlurBgRadius(kWidth, b.Blur))}), 3.0,
            kVipsThreads, 1);
    const TTiltShiftParams t;
    const double k = kWidth / 1000.0;
    Compare("tilt-shift apply (RenderTiltShift)", [] {
        TBitmap32 out;
        RenderTiltShift(Picture(), TTiltShiftParams{}, 1.0, true, out);
    }, "vips_gaussblur: its four blurs",
            VipsSteps({VipsGaussBlur(mask, k * 8 * t.Feather / 2), VipsGaussBlur(picture, k * 2 * t.BGBlur),
                       VipsGaussBlur(mask, k * 6 * t.BGBlur / 2), VipsGaussBlur(picture, k * 4 * t.BGBlur)}),
            3.0, kVipsThreads, 1);
    return 0;
}
