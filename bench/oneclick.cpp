// The one-click effects of the Effects menu and the colour module's OK on
// the 24 MP picture, one thread, each timed through the function the command
// calls, against the reference tools in the same run (one thread each):
// - the displacement effects (map read, tiled, displaced) and the optical
//   distortions against vips mapim with a map of the picture's size;
// - the HDR looks against one vips gaussblur at the lighting mask's radius;
// - the colour module's OK (saturation +20) against ImageMagick's
//   -modulate 100,120,100.
// Each ratio printed at the end is our time over the tool's run minus its
// plain read (or copy) of the same picture.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "corrections/lighting/ShadowsHighlights.h"
#include "effects/colourmodule/ColourModule.h"
#include "effects/colourmodule/ColourOps.h"
#include "effects/oneclick/OneClickEffects.h"
#include "platform/parallel/ParallelFor.h"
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
    qv::SetParallelThreadCount(1);
    // The maps are read as the command reads them: from a per-user copy,
    // here in a folder of the run's own.
    QTemporaryDir userData;
    setenv("XDG_DATA_HOME", userData.path().toUtf8().constData(), 1);
    ProgramDir = DetectProgramDir();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    const Workspace& w = Files();

    const std::string convert = FindTool("convert-im6.q16");
    bool haveIm = false;
    if (convert.empty()) {
        std::fprintf(stderr, "ImageMagick (convert-im6.q16) not found: comparison skipped\n");
    } else {
        const std::string mpc = w.File("picture.mpc");
        if (std::system(("'" + convert + "' '" + w.ppm + "' '" + mpc + "'").c_str()) == 0) {
            const std::string base = "'" + convert + "' -limit thread 1 '" + mpc + "' ";
            RegisterCommand("IM_read_baseline", base + "null:");
            RegisterCommand("IM_modulate_saturation", base + "-modulate 100,120,100 null:");
            haveIm = true;
        } else {
            std::fprintf(stderr, "ImageMagick could not prepare the picture: comparison skipped\n");
        }
    }

    const std::string vips = OneThreadVips();
    bool haveVips = false;
    TParams hdr;
    hdr.Radius = 100;
    const std::string sigma = std::to_string(LightingMaskRadius(hdr));
    if (!vips.empty()) {
        const std::string v = w.File("picture.v"), map = w.File("map.v");
        const std::string q = "'" + vips + "' ";
        const bool ok = std::system((q + "copy '" + w.ppm + "' '" + v + "'").c_str()) == 0 &&
                        std::system((q + "xyz '" + w.File("xyz.v") + "' 6000 4000").c_str()) == 0 &&
                        std::system((q + "cast '" + w.File("xyz.v") + "' '" + map + "' float").c_str()) == 0;
        if (ok) {
            RegisterCommand("vips_copy_baseline", q + "copy '" + v + "' '" + w.File("o_copy.v") + "'");
            RegisterCommand("vips_mapim", q + "mapim '" + v + "' '" + w.File("o_map.v") + "' '" + map + "'");
            RegisterCommand("vips_gaussblur",
                            q + "gaussblur '" + v + "' '" + w.File("o_blur.v") + "' " + sigma);
            haveVips = true;
        } else {
            std::fprintf(stderr, "vips could not prepare the picture: comparison skipped\n");
        }
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (haveVips) {
        for (const char* name : {"BM_WetGlass174", "BM_Ripples176", "BM_Frost180", "BM_ZoomOut193", "BM_ZoomIn194",
                                 "BM_Lens195", "BM_ZoomOutStrong197", "BM_ZoomInStrong199"})
            PrintRatio(reporter, name, "vips_mapim", "vips_copy_baseline",
                       (std::string(name) + " / vips mapim (target 2)").c_str());
        for (const char* name : {"BM_Hdr1002", "BM_Hdr1003", "BM_Hdr216"})
            PrintRatio(reporter, name, "vips_gaussblur", "vips_copy_baseline",
                       (std::string(name) + " / vips gaussblur " + sigma + " (target 3)").c_str());
    }
    if (haveIm)
        PrintRatio(reporter, "BM_ColourModuleOk", "IM_modulate_saturation", "IM_read_baseline",
                   "colour module OK / ImageMagick -modulate 100,120,100 (target 1)");
    benchmark::Shutdown();
    return 0;
}
