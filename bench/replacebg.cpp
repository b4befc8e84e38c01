// Replace background on a 24 MP picture, one thread: the full-size Apply
// (mask from the outline, feather, gradient background, merge, flatten on
// white) against vips gaussblur of a mask at the feather's sigma plus one
// composite2 "over" of the picture on a background, libvips in this process;
// one thread against one, then all cores against all cores.
#include <benchmark/benchmark.h>

#include "bench/support/VipsReference.h"

#include <QCoreApplication>

#include "bench/support/BenchPicture.h"
#include "bench/support/BenchTiming.h"

#include "platform/imagesuite/TSelectionMask.h"
#include "platform/parallel/ParallelFor.h"
#include "retouch/background/ReplaceBgOps.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace benchsupport;

// The working copy of a 6000-pixel photo on a 1200-pixel screen.
constexpr double kKoef = 5.0;

std::vector<QPoint> Outline()
{
    return {{1200, 800}, {3000, 500}, {4700, 900}, {5000, 2600}, {3900, 3600}, {1800, 3400}, {900, 2200}};
}

TReplaceBgParams Params()
{
    TReplaceBgParams p;
    p.Kind = TReplaceBgKind::Gradient;
    p.Feather = kReplaceBgFeatherDefault;
    return p;
}

double FeatherSigma() { return SelectionFeatherRadius(kWidth, kReplaceBgFeatherDefault, true, kKoef) / 2.0; }

void BM_ReplaceBgApply(benchmark::State& state)
{
    const TReplaceBgParams p = Params();
    for (auto _ : state) {
        TBitmap32 out;
        const bool ok = ApplyReplaceBgFullSize(Picture(), Outline(), p, kKoef, out);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(out.ConstBits());
    }
}

}  // namespace

BENCHMARK(BM_ReplaceBgApply)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PinOneThread();  // the target is set for one thread
    Picture();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // libvips in this process: a mask blurred at the feather's sigma, and the
    // picture (with alpha) laid over a background.
    const VipsRef picture = VipsWrap(Picture());
    VipsRef black, rgb, fg;
    VipsCheck(vips_black(black.out(), kWidth, kHeight, nullptr), "black");
    const VipsRef mask = VipsMaterialize(black);
    VipsCheck(vips_extract_band(picture, rgb.out(), 0, "n", 3, nullptr), "bands");
    VipsCheck(vips_bandjoin_const1(rgb, fg.out(), 128, nullptr), "alpha");
    const VipsRef over = VipsMaterialize(fg);
    Compare("replace background apply (ApplyReplaceBgFullSize)", [] {
        TBitmap32 out;
        ApplyReplaceBgFullSize(Picture(), Outline(), Params(), kKoef, out);
    }, "vips_gaussblur of the mask + vips_composite2 over",
            VipsSteps({VipsGaussBlur(mask, FeatherSigma()), [&](VipsImage** out) {
                           return vips_composite2(picture, over, out, VIPS_BLEND_MODE_OVER, nullptr);
                       }}),
            3.0, kVipsThreads, 3);
    return 0;
}
