// Replace background on a 24 MP picture, one thread: the full-size Apply
// (mask from the outline, feather, gradient background, merge, flatten on
// white) against vips gaussblur of a mask at the feather's sigma plus one
// composite2 "over" of the picture on a background. Prints the ratio the
// target is set in.
#include <benchmark/benchmark.h>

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
    qv::SetParallelThreadCount(1);  // the target is set for one thread
    Picture();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;

    bool compared = false;
    if (const VipsPicture vips = PrepareVipsPicture()) {
        const Workspace& w = Files();
        const std::string& in = vips.in;
        const std::string& v = vips.v;
        const std::string fg = w.File("fg.v");
        const std::string mask = w.File("mask.v");
        const bool ok = std::system((in + "bandjoin_const '" + v + "' '" + fg + "' 128").c_str()) == 0 &&
                        std::system((in + "black '" + mask + "' " + std::to_string(kWidth) + " " +
                                     std::to_string(kHeight)).c_str()) == 0;
        if (ok) {
            char sigma[32];
            std::snprintf(sigma, sizeof sigma, "%.3f", FeatherSigma());
            RegisterToolRuns("vips_gaussblur_composite",
                             vips.Copy(),
                             in + "gaussblur '" + mask + "' '" + w.File("o_blur.v") + "' " + sigma + " && " + in +
                                 "composite2 '" + v + "' '" + fg + "' '" + w.File("o_comp.v") + "' over",
                             3);
            compared = true;
        } else {
            std::fprintf(stderr, "vips could not prepare its inputs: comparison skipped\n");
        }
    }

    return RunAndPrintToolRatio(compared, "BM_ReplaceBgApply", "vips_gaussblur_composite",
                       "replace background apply / (vips gaussblur + composite2 over - copy), target at most 3");
}
