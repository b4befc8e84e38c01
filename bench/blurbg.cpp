// Blur background and tilt-shift on a 24 MP picture, one thread: each
// full-size apply against vips gaussblur calls with the same radii (the mask
// feathers and the picture blurs), the copy of the same picture taken off.
// Prints both ratios the targets are set in.
#include <benchmark/benchmark.h>

#include <QCoreApplication>

#include "bench/support/BenchPicture.h"
#include "bench/support/BenchTiming.h"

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

std::string Sigma(double radius)
{
    char s[32];
    std::snprintf(s, sizeof s, "%.3f", radius);
    return s;
}

}  // namespace

BENCHMARK(BM_BlurBgApply)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TiltShiftApply)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qv::SetParallelThreadCount(1);  // the targets are set for one thread
    Picture();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;

    bool compared = false;
    if (const VipsPicture vips = PrepareVipsPicture()) {
        const Workspace& w = Files();
        const std::string& in = vips.in;
        const std::string& v = vips.v;
        const std::string mask = w.File("mask.v");
        const bool ok = std::system((in + "black '" + mask + "' " + std::to_string(kWidth) + " " +
                                     std::to_string(kHeight)).c_str()) == 0;
        if (ok) {
            // Each result is removed at once: the float pictures are large.
            auto blur = [&](const std::string& src, double sigma, const char* out) {
                return in + "gaussblur '" + src + "' '" + w.File(out) + "' " + Sigma(sigma) + " && rm -f '" +
                       w.File(out) + "'";
            };
            // Our Gaussian's radius is its sigma; the selection feather's
            // sigma is half its radius.
            const TBlurBgParams b = BlurParams();
            const double featherR = SelectionFeatherRadius(kWidth, b.Feather, true, 1.0);
            RegisterToolRuns("vips_blurbg", vips.Copy(),
                             blur(mask, featherR / 2, "o_m.v") + " && " + blur(v, BlurBgRadius(kWidth, b.Blur), "o_b.v"), 1);
            const TTiltShiftParams t;
            const double k = kWidth / 1000.0;
            benchmark::RegisterBenchmark("vips_tiltshift", RunCommand,
                                         blur(mask, k * 8 * t.Feather / 2, "o_t1.v") + " && " +
                                             blur(v, k * 2 * t.BGBlur, "o_t2.v") + " && " +
                                             blur(mask, k * 6 * t.BGBlur / 2, "o_t3.v") + " && " +
                                             blur(v, k * 4 * t.BGBlur, "o_t4.v"))
                ->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
            compared = true;
        } else {
            std::fprintf(stderr, "vips could not prepare its inputs: comparison skipped\n");
        }
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (compared) {
        PrintToolRatio(reporter, "BM_BlurBgApply", "vips_blurbg",
                       "blur background apply / vips gaussblur (feather + background), target at most 3");
        PrintToolRatio(reporter, "BM_TiltShiftApply", "vips_tiltshift",
                       "tilt-shift apply / vips gaussblur (its four blurs), target at most 3");
    }
    benchmark::Shutdown();
    return 0;
}
