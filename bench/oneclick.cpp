// The one-click effects of the Effects menu and the colour module's OK on
// the 24 MP picture, each timed through the function the command calls,
// against references called in this process:
// - the displacement effects (map read, tiled, displaced) and the optical
//   distortions against vips_mapim through an index image of the picture's
//   size;
// - the HDR looks against one vips_gaussblur at the lighting mask's radius;
// - the colour module's OK (saturation +20) against ImageMagick's
//   modulate 100,120,100.
// One thread against one thread, then all cores against all cores.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/MagickReference.h"
#include "bench/support/VipsReference.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "corrections/lighting/ShadowsHighlights.h"
#include "effects/colourmodule/ColourModule.h"
#include "effects/colourmodule/ColourOps.h"
#include "effects/oneclick/OneClickEffects.h"
#include "shell/Globals.h"

namespace {

using namespace benchsupport;

void RunEffect(benchmark::State& state, int number)
{
    TBitmap32 bmp;
    for (auto _ : state) {
        state.PauseTiming();
        bmp = Picture();
        bmp.Bits();  // a picture of its own, as the command's working copy is
        state.ResumeTiming();
        TOneClickRun run;
        if (!ApplyOneClickEffect(number, bmp, LibraryOneClickOps(), run)) {
            state.SkipWithError("displacement map missing: run the data generator");
            return;
        }
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

void BM_WetGlass174(benchmark::State& s) { RunEffect(s, 174); }
void BM_Ripples176(benchmark::State& s) { RunEffect(s, 176); }
void BM_Frost180(benchmark::State& s) { RunEffect(s, 180); }
void BM_ZoomOut193(benchmark::State& s) { RunEffect(s, 193); }
void BM_ZoomIn194(benchmark::State& s) { RunEffect(s, 194); }
void BM_Lens195(benchmark::State& s) { RunEffect(s, 195); }
void BM_ZoomOutStrong197(benchmark::State& s) { RunEffect(s, 197); }
void BM_ZoomInStrong199(benchmark::State& s) { RunEffect(s, 199); }
void BM_Hdr1002(benchmark::State& s) { RunEffect(s, 1002); }
void BM_Hdr1003(benchmark::State& s) { RunEffect(s, 1003); }
void BM_Hdr216(benchmark::State& s) { RunEffect(s, 216); }

// The module's OK: its buffer (red first) in, the settings, the buffer out.
void BM_ColourModuleOk(benchmark::State& state)
{
    TBitmap32 buffer = Picture();
    buffer.Bits();
    TColorMagicParams p;
    p.saturation.saturation = 20;
    for (auto _ : state) {
        ApplyColorMagicToBuffer(reinterpret_cast<uint8_t*>(buffer.Bits()), buffer.Width(), buffer.Height(), p);
        benchmark::DoNotOptimize(buffer.Bits());
    }
}

}  // namespace

BENCHMARK(BM_WetGlass174)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ripples176)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frost180)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomOut193)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomIn194)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lens195)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomOutStrong197)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZoomInStrong199)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hdr1002)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hdr1003)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Hdr216)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColourModuleOk)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PinOneThread();  // the targets are set for one thread
    // The maps are read as the command reads them: from a per-user copy,
    // here in a folder of the run's own.
    QTemporaryDir userData;
    setenv("XDG_DATA_HOME", userData.path().toUtf8().constData(), 1);
    UseProgramFolder();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    TBitmap32 bmp;
    auto effect = [&](int number) {
        return Task([&] {
            bmp = Picture();
            bmp.Bits();  // a picture of its own, as the command's working copy is
        }, [&bmp, number] {
            TOneClickRun run;
            if (!ApplyOneClickEffect(number, bmp, LibraryOneClickOps(), run)) {
                std::fprintf(stderr, "one-click effect %d failed: is the program data there?\n", number);
                std::exit(2);
            }
        });
    };
    const VipsRef picture = VipsPhoto(Picture());  // a JPEG photo: three bands
    const VipsRef coordinates = VipsCoordinates(kWidth, kHeight, 0.3, 0.6);
    const Work mapim = VipsWork(VipsMapimBilinear(picture, coordinates));
    const struct {
        int number;
        const char* name;
    } displacements[] = {{174, "wet glass"},         {176, "ripples"},         {180, "frost"},
                         {193, "zoom out"},          {194, "zoom in"},         {195, "lens"},
                         {197, "strong zoom out"},   {199, "strong zoom in"}};
    for (const auto& d : displacements)
        Compare("one-click " + std::to_string(d.number) + " " + d.name, effect(d.number),
                "vips_mapim bilinear, same size", mapim, 2.0, kVipsThreads, 3);

    TParams hdr;
    hdr.Radius = 100;
    const double sigma = LightingMaskRadius(hdr);
    char blurName[64];
    std::snprintf(blurName, sizeof blurName, "vips_gaussblur sigma %.1f", sigma);
    const Work blur = VipsWork(VipsGaussBlur(picture, sigma));
    for (const int number : {1002, 1003, 216})
        Compare("one-click " + std::to_string(number) + " HDR look", effect(number), blurName, blur, 3.0,
                kVipsThreads, 3);

    TBitmap32 buffer = Picture();
    buffer.Bits();
    TColorMagicParams p;
    p.saturation.saturation = 20;
    MagickPicture magick(Picture(), false);
    Compare("colour module OK, saturation +20 (ApplyColorMagicToBuffer)", [&] {
        ApplyColorMagicToBuffer(reinterpret_cast<uint8_t*>(buffer.Bits()), buffer.Width(), buffer.Height(), p);
    }, "ImageMagick MagickModulateImage 100,120,100", [&] { MagickModulate(magick, 100, 120, 100); }, 1.0,
            kMagickThreads, 3);
    return 0;
}
