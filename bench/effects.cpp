// Effect routines on the 24 MP picture, one thread, against the reference
// tools on the same picture in the same run (one thread each): ImageMagick's
// shade and spread, vips mapim with a map of the picture's size, and vips
// resize plus composite2 for the light overlay. Each ratio printed at the
// end is our time over the tool's run minus its plain read (or copy).
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include "effects/filters/Emboss.h"
#include "effects/filters/LensEffects.h"
#include "effects/filters/OverlayEffects.h"
#include "platform/parallel/ParallelFor.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

namespace {

using namespace benchsupport;

void BM_Emboss(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    for (auto _ : state) {
        state.PauseTiming();
        bmp = Picture();
        bmp.Bits();  // a picture of its own, as the command's copy is
        state.ResumeTiming();
        TEmbossFilter().Emboss(bmp);
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

void BM_SpreadPixels30(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    TNoiseRandom rng(1);
    for (auto _ : state) {
        SpreadPixels(bmp, 30, rng);
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

void BM_MyTwist(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    for (auto _ : state) {
        MyTwist(bmp, {3, 33});
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

void BM_Fisha(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    for (auto _ : state) {
        Fisha(bmp, {3, 33});
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

// Full size: reads the 1600 px overlay, stretches it to 24 MP and adds it.
void BM_DreamLight0(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    for (auto _ : state) {
        const TEffectResult r = DreamLight(bmp, {0, 2, 40, 1, false});
        if (!r) {
            state.SkipWithError("overlay picture missing: run the data generator");
            return;
        }
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

void RegisterCommand(const char* name, const std::string& command, int iterations = 3)
{
    benchmark::RegisterBenchmark(name, RunCommand, command)
        ->UseManualTime()->Iterations(iterations)->Unit(benchmark::kMillisecond);
}

void PrintRatio(RatioReporter& r, const char* ours, const char* tool, const char* baseline, const char* label)
{
    const double mine = r.seconds[ours], theirs = r.seconds[tool] - r.seconds[baseline];
    if (mine > 0 && theirs > 0)
        std::printf("%s: ours / reference = %.2f\n", label, mine / theirs);
}

}  // namespace

BENCHMARK(BM_Emboss)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpreadPixels30)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MyTwist)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fisha)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DreamLight0)->MinTime(2.0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);  // the program folder, where the overlays lie
    qv::SetParallelThreadCount(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const Workspace& w = Files();

    const std::string convert = FindTool("convert-im6.q16").empty() ? FindTool("convert") : FindTool("convert-im6.q16");
    bool haveIm = false;
    if (convert.empty()) {
        std::fprintf(stderr, "ImageMagick convert not found: comparison skipped\n");
    } else {
        const std::string mpc = w.File("picture.mpc");
        if (std::system(("'" + convert + "' '" + w.ppm + "' '" + mpc + "'").c_str()) == 0) {
            const std::string base = "'" + convert + "' -limit thread 1 '" + mpc + "' ";
            RegisterCommand("IM_read_baseline", base + "null:");
            RegisterCommand("IM_shade", base + "-shade 30x45 null:");
            RegisterCommand("IM_spread", base + "-spread 30 null:");
            haveIm = true;
        } else {
            std::fprintf(stderr, "ImageMagick could not prepare the picture: comparison skipped\n");
        }
    }

    const std::string vips = OneThreadVips();
    bool haveVips = false;
    if (!vips.empty()) {
        const std::string v = w.File("picture.v"), map = w.File("map.v"), light = w.File("light.v");
        const std::string q = "'" + vips + "' ";
        // The map: every pixel's own position turned about the centre a little,
        // as a two-band float image; the light: the 1600 x 1200 overlay.
        const std::string overlay = OverlayPath(QString(), TOverlaySet::Lights, 2, false).toStdString();
        const bool ok = std::system((q + "copy '" + w.ppm + "' '" + v + "'").c_str()) == 0 &&
                        std::system((q + "xyz '" + w.File("xyz.v") + "' 6000 4000").c_str()) == 0 &&
                        std::system((q + "cast '" + w.File("xyz.v") + "' '" + map + "' float").c_str()) == 0 &&
                        std::system((q + "copy '" + overlay + "' '" + light + "'").c_str()) == 0;
        if (ok) {
            RegisterCommand("vips_copy_baseline", q + "copy '" + v + "' '" + w.File("o_copy.v") + "'");
            RegisterCommand("vips_mapim", q + "mapim '" + v + "' '" + w.File("o_map.v") + "' '" + map + "'");
            RegisterCommand("vips_resize_composite2",
                            q + "resize '" + light + "' '" + w.File("o_big.v") + "' 3.75 --kernel linear && " + q +
                                "composite2 '" + v + "' '" + w.File("o_big.v") + "' '" + w.File("o_comp.v") + "' add");
            haveVips = true;
        } else {
            std::fprintf(stderr, "vips could not prepare its pictures: comparison skipped\n");
        }
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (haveIm) {
        PrintRatio(reporter, "BM_Emboss", "IM_shade", "IM_read_baseline", "TEmbossFilter vs -shade 30x45 (want <= 0.5)");
        PrintRatio(reporter, "BM_SpreadPixels30", "IM_spread", "IM_read_baseline", "SpreadPixels vs -spread 30 (want <= 0.33)");
    }
    if (haveVips) {
        PrintRatio(reporter, "BM_MyTwist", "vips_mapim", "vips_copy_baseline", "MyTwist vs mapim (want <= 2)");
        PrintRatio(reporter, "BM_Fisha", "vips_mapim", "vips_copy_baseline", "Fisha vs mapim (want <= 2)");
        PrintRatio(reporter, "BM_DreamLight0", "vips_resize_composite2", "vips_copy_baseline",
                   "DreamLight 0 vs resize + composite2 (want <= 2)");
    }
    benchmark::Shutdown();
    return 0;
}
