// The stylize effects of the catalogue on the 24 MP picture, one thread,
// against vips sobel followed by vips composite2 (an RGBA picture of the
// same size laid over) on the same picture in the same run, one thread; the
// reference's time is that pair of runs minus a plain vips copy of the
// picture. Wanted: the pencil drawing and the wood burning each within 3 x
// the reference. The glow and the book illustration are timed alongside.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

#include "effects/stylize/StylizeOps.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/Globals.h"

namespace {

using namespace benchsupport;

// Times run on a fresh copy of the picture each round; the copy (and its
// detach from the shared picture) stays outside the timing. A run that
// fails names the missing data file.
template <class Run>
void TimeOnFreshPicture(benchmark::State& state, const char* missing, Run run)
{
    TBitmap32 bmp;
    for (auto _ : state) {
        state.PauseTiming();
        bmp = Picture();
        bmp.Bits();
        state.ResumeTiming();
        if (!run(bmp)) {
            state.SkipWithError(missing);
            return;
        }
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

// The panel's defaults: one navy pencil on a white canvas, detail 50.
void BM_PencilDrawing(benchmark::State& state)
{
    const TPencilDrawing p;
    TimeOnFreshPicture(state, "run the data generator",
                       [&](TBitmap32& bmp) { return PenArt(bmp, p, DetectProgramDir()); });
}

// The hatching canvas reads and stretches Data/Pencil.jpg as well.
void BM_PencilHatching(benchmark::State& state)
{
    TPencilDrawing p;
    p.Canvas = TPencilCanvas::Hatching;
    TimeOnFreshPicture(state, "Data/Pencil.jpg missing: run the data generator",
                       [&](TBitmap32& bmp) { return PenArt(bmp, p, DetectProgramDir()); });
}

// Board 3, brightness 50, with the board read from its file each time.
void BM_WoodBurning(benchmark::State& state)
{
    const TWoodBurning w;
    TimeOnFreshPicture(state, "Data/Full/Wood/3.jpg missing: run the data generator",
                       [&](TBitmap32& bmp) { return FireWood(bmp, w, DetectProgramDir()); });
}

void BM_BookIllustration(benchmark::State& state)
{
    TimeOnFreshPicture(state, "", [](TBitmap32& bmp) {
        AccentAges(bmp, 2, 120, 2, false, false);
        return true;
    });
}

void BM_GlowingContours(benchmark::State& state)
{
    TimeOnFreshPicture(state, "", [](TBitmap32& bmp) {
        GlowSAges(bmp, 2, false);
        return true;
    });
}

}  // namespace

BENCHMARK(BM_PencilDrawing)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PencilHatching)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WoodBurning)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BookIllustration)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlowingContours)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);  // the program folder, where the pictures lie
    qv::SetParallelThreadCount(1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const Workspace& w = Files();
    const std::string vips = OneThreadVips();
    bool haveVips = false;
    if (vips.empty()) {
        std::fprintf(stderr, "vips not found: comparison skipped\n");
    } else {
        const std::string q = "'" + vips + "' ";
        const std::string v = w.File("picture.v"), rgba = w.File("rgba.v");
        if (std::system((q + "copy '" + w.ppm + "' '" + v + "'").c_str()) == 0 &&
            std::system((q + "bandjoin_const '" + v + "' '" + rgba + "' 128").c_str()) == 0) {
            RegisterCommand("vips_copy_baseline", q + "copy '" + v + "' '" + w.File("o_copy.v") + "'");
            RegisterCommand("vips_sobel_composite2", q + "sobel '" + v + "' '" + w.File("o_sobel.v") + "' && " + q +
                                                         "composite2 '" + v + "' '" + rgba + "' '" +
                                                         w.File("o_over.v") + "' over");
            haveVips = true;
        } else {
            std::fprintf(stderr, "vips could not prepare its pictures: comparison skipped\n");
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (haveVips) {
        PrintRatio(reporter, "BM_PencilDrawing", "vips_sobel_composite2", "vips_copy_baseline",
                   "Pencil drawing vs sobel + composite2 (want <= 3)");
        PrintRatio(reporter, "BM_PencilHatching", "vips_sobel_composite2", "vips_copy_baseline",
                   "Pencil hatching vs sobel + composite2 (want <= 3)");
        PrintRatio(reporter, "BM_WoodBurning", "vips_sobel_composite2", "vips_copy_baseline",
                   "Wood burning vs sobel + composite2 (want <= 3)");
    }
    benchmark::Shutdown();
    return 0;
}
