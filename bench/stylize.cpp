// The stylize effects of the catalogue on the 24 MP picture against libvips
// in this process: vips_sobel followed by vips_composite2 (an RGBA picture of
// the same size laid over) on the same picture; one thread against one, then
// all cores against all cores. Wanted: the pencil drawing and the wood burning each within 3 x
// the reference. The glow and the book illustration are timed alongside.
#include <benchmark/benchmark.h>

#include "bench/support/VipsReference.h"

#include "bench/support/BenchPicture.h"

#include <QCoreApplication>

#include <cstdio>
#include <string>

#include "effects/stylize/StylizeOps.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/Globals.h"
#include "bench/support/ProgramFolder.h"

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
                       [&](TBitmap32& bmp) { return PenArt(bmp, p, benchsupport::BuiltProgramFolder()); });
}

// The hatching canvas reads and stretches Data/Pencil.jpg as well.
void BM_PencilHatching(benchmark::State& state)
{
    TPencilDrawing p;
    p.Canvas = TPencilCanvas::Hatching;
    TimeOnFreshPicture(state, "Data/Pencil.jpg missing: run the data generator",
                       [&](TBitmap32& bmp) { return PenArt(bmp, p, benchsupport::BuiltProgramFolder()); });
}

// Board 3, brightness 50, with the board read from its file each time.
void BM_WoodBurning(benchmark::State& state)
{
    const TWoodBurning w;
    TimeOnFreshPicture(state, "Data/Full/Wood/3.jpg missing: run the data generator",
                       [&](TBitmap32& bmp) { return FireWood(bmp, w, benchsupport::BuiltProgramFolder()); });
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
    QCoreApplication app(argc, argv);
    PinOneThread();
    UseProgramFolder();  // the pictures the effects read
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // libvips in this process: an edge filter (vips_sobel) and a picture
    // laid over the photo (vips_composite2 over), the work these effects do.
    const VipsRef picture = VipsWrap(Picture());
    VipsRef rgb, rgba;
    VipsCheck(vips_extract_band(picture, rgb.out(), 0, "n", 3, nullptr), "bands");
    VipsCheck(vips_bandjoin_const1(rgb, rgba.out(), 128, nullptr), "alpha");
    const VipsRef over = VipsMaterialize(rgba);
    const Work reference = VipsSteps({[&](VipsImage** out) { return vips_sobel(rgb, out, nullptr); },
                                      [&](VipsImage** out) {
                                          return vips_composite2(picture, over, out, VIPS_BLEND_MODE_OVER, nullptr);
                                      }});
    TBitmap32 bmp;
    const auto fresh = [&] {
        bmp = Picture();
        bmp.Bits();
    };
    const QString dir = ProgramDir;
    TPencilDrawing hatching;
    hatching.Canvas = TPencilCanvas::Hatching;
    Compare("pencil drawing (PenArt)", Task(fresh, [&] { PenArt(bmp, TPencilDrawing{}, dir); }),
            "vips_sobel + vips_composite2 over", reference, 3.0, kVipsThreads, 3);
    Compare("pencil hatching (PenArt)", Task(fresh, [&] { PenArt(bmp, hatching, dir); }),
            "vips_sobel + vips_composite2 over", reference, 3.0, kVipsThreads, 3);
    Compare("wood burning (FireWood)", Task(fresh, [&] { FireWood(bmp, TWoodBurning{}, dir); }),
            "vips_sobel + vips_composite2 over", reference, 3.0, kVipsThreads, 3);
    return 0;
}
