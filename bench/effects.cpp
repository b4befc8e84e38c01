// Effect routines on the 24 MP picture, one thread, against the reference
// tools on the same picture in the same run (one thread each): ImageMagick's
// shade and spread, vips mapim with a map of the picture's size, and vips
// resize plus composite2 for the light overlay and the old-scroll mix, vips
// labelregions on the default mosaic's cell picture, and vips copy of as many
// bytes as the watercolour grid holds. Each ratio printed at the end is our
// time over the tool's run minus its plain read (or copy); the watercolour
// iteration is set against the whole copy, which is the work it compares to.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include "effects/catalogue/EffectArea.h"
#include "effects/catalogue/EffectChain.h"
#include "effects/filters/Emboss.h"
#include "platform/imagesuite/ImageProcOps.h"
#include "effects/filters/LensEffects.h"
#include "effects/filters/Mosaic.h"
#include "effects/filters/OverlayEffects.h"
#include "effects/filters/PictureMix.h"
#include "effects/filters/Watercolor.h"
#include "shell/Globals.h"
#include "platform/parallel/ParallelFor.h"

#include <QCoreApplication>

#include <sys/resource.h>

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

// The default mosaic of the catalogue (hexagons, 35 elements, contour 1,
// smoothed) on the 24 MP picture: its cut lines, drawn once.
const TBinaryMask& DefaultMosaicCells()
{
    static const TBinaryMask mask = [] {
        TBinaryMask m;
        DrawMosaicGrid(m, kWidth, kHeight, MosaicCellCount(kWidth, kHeight, 35), 0, 1, MosaicLineWidth(kWidth, 1));
        return m;
    }();
    return mask;
}

// Labelling the pieces and painting their averages on the smoothed canvas,
// the work of the mosaic after its lines are drawn.
void BM_MosaicLabelPaint(benchmark::State& state)
{
    TPixels source;
    source.LoadBMP(Picture(), 1);
    TPixels output;
    TIndexMask labels;
    for (auto _ : state) {
        state.PauseTiming();
        TBinaryMask mask = DefaultMosaicCells();
        output.CreateEmpty(kWidth, kHeight, 255, 2);
        state.ResumeTiming();
        const int n = LabelRegions(mask, labels);
        PaintRegionAverages(n, labels, source, output);
        benchmark::DoNotOptimize(output.StoredRow(0));
    }
}

// One watercolour run with no iteration and one with one: their difference
// is one iteration.
void RunWatercolor(benchmark::State& state, int iterations)
{
    TBitmap32 bmp = Picture();
    TMainWater engine;
    for (auto _ : state) {
        state.PauseTiming();
        bmp = Picture();
        bmp.Bits();
        state.ResumeTiming();
        TNoiseRandom rng(1);
        engine.RunClick(bmp, iterations, rng);
        benchmark::DoNotOptimize(bmp.Bits());
    }
}
void BM_Watercolor0(benchmark::State& state) { RunWatercolor(state, 0); }
void BM_Watercolor1(benchmark::State& state) { RunWatercolor(state, 1); }

// The old scroll at full size: paper 1 with the default settings.
void BM_BlendMix(benchmark::State& state)
{
    TEffectEngineSettings s;
    s.CanvasFileName = DetectProgramDir() + QStringLiteral("/Data/Canvas/1.jpg");
    TEffectContext ctx;
    ctx.ProgramDir = DetectProgramDir();
    TBitmap32 bmp = Picture();
    for (auto _ : state) {
        state.PauseTiming();
        bmp = Picture();
        state.ResumeTiming();
        if (!BlendMix(bmp, 5, 100, 0, s, ctx)) {
            state.SkipWithError("paper or centre mask missing: run the data generator");
            return;
        }
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

// The catalogue's hue preset (colour mode 0) at full size, as its preview runs it.
void BM_CatalogueHuePreset(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    bmp.Bits();
    const TEffectControls controls;
    TNoiseRandom rng(1);
    for (auto _ : state) {
        TEffectRun run{controls, {}, rng};
        ApplyEffectOperation(bmp, ecColour, 0, 10, run);
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

// The oval area: its mask read and laid over the processed picture with the
// picture from before the effect.
void BM_CatalogueAreaMerge(benchmark::State& state)
{
    const TBitmap32& base = Picture();
    TBitmap32 effect = base;
    AdjustTint(effect, 90);
    TBitmap32 bmp;
    for (auto _ : state) {
        state.PauseTiming();
        bmp = effect;
        bmp.Bits();
        state.ResumeTiming();
        if (!ApplyEffectArea(bmp, base, eaOval, QString())) {
            state.SkipWithError("area mask missing: run the data generator");
            return;
        }
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

// A one-entry chain replayed, and the same operation called directly.
void BM_CatalogueChainReplay1(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    bmp.Bits();
    TEffectChain chain;
    chain.Entries.push_back({TArtos{ecColour, 0, 10, 0, false, 0, 0, 0, 0}, {}});
    TEffectControls controls;
    for (auto _ : state) {
        ReplayEffectChain(bmp, chain, controls, {});
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

void BM_CatalogueDirectOp(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    bmp.Bits();
    for (auto _ : state) {
        AdjustTint(bmp, 10 * 30 - 195);
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

}  // namespace

BENCHMARK(BM_Emboss)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SpreadPixels30)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MyTwist)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fisha)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DreamLight0)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MosaicLabelPaint)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Watercolor0)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Watercolor1)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendMix)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogueHuePreset)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogueAreaMerge)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogueChainReplay1)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatalogueDirectOp)->MinTime(2.0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);  // the program folder, where the overlays lie
    qv::SetParallelThreadCount(1);
    if (!benchsupport::StartBenchmarks(argc, argv))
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
            RegisterCommand("IM_modulate_hue", base + "-modulate 100,100,150 null:");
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
            // The area merge's reference: an RGBA picture of the same size laid over.
            if (std::system((q + "bandjoin_const '" + v + "' '" + w.File("rgba.v") + "' 128").c_str()) == 0)
                RegisterCommand("vips_composite2_over", q + "composite2 '" + v + "' '" + w.File("rgba.v") + "' '" +
                                                            w.File("o_over.v") + "' over");
            RegisterCommand("vips_mapim", q + "mapim '" + v + "' '" + w.File("o_map.v") + "' '" + map + "'");
            RegisterCommand("vips_resize_composite2",
                            q + "resize '" + light + "' '" + w.File("o_big.v") + "' 3.75 --kernel linear && " + q +
                                "composite2 '" + v + "' '" + w.File("o_big.v") + "' '" + w.File("o_comp.v") + "' add");
            haveVips = true;
            // The mosaic's cell picture (255 inside pieces, 0 on the lines),
            // the paper of the old scroll, and a grid of the watercolour's bytes.
            const std::string cells = w.File("cells.pgm"), grid = w.File("grid.v");
            const TBinaryMask& mask = DefaultMosaicCells();
            if (FILE* f = std::fopen(cells.c_str(), "wb")) {
                std::fprintf(f, "P5\n%d %d\n255\n", mask.Width(), mask.Height());
                std::string row(size_t(mask.Width()), '\0');
                for (int y = 0; y < mask.Height(); ++y) {
                    for (int x = 0; x < mask.Width(); ++x)
                        row[size_t(x)] = mask.ReadCell(x, y) ? char(255) : char(0);
                    std::fwrite(row.data(), 1, row.size(), f);
                }
                std::fclose(f);
            }
            const std::string paper = (DetectProgramDir() + QStringLiteral("/Data/Canvas/1.jpg")).toStdString();
            const int gridBands = int(TMainWater().GridBytes(1, 1));
            const bool more =
                std::system((q + "copy '" + cells + "' '" + w.File("cells.v") + "'").c_str()) == 0 &&
                std::system((q + "copy '" + paper + "' '" + w.File("paper.v") + "'").c_str()) == 0 &&
                std::system((q + "black '" + grid + "' " + std::to_string(kWidth) + " " + std::to_string(kHeight) +
                             " --bands " + std::to_string(gridBands))
                                .c_str()) == 0;
            if (more) {
                RegisterCommand("vips_copy_cells", q + "copy '" + w.File("cells.v") + "' '" + w.File("o_cells.v") + "'");
                RegisterCommand("vips_labelregions",
                                q + "labelregions '" + w.File("cells.v") + "' '" + w.File("o_labels.v") + "'");
                RegisterCommand("vips_copy_grid", q + "copy '" + grid + "' '" + w.File("o_grid.v") + "'");
                RegisterCommand("vips_resize_composite2_paper",
                                q + "resize '" + w.File("paper.v") + "' '" + w.File("o_pbig.v") +
                                    "' 4 --kernel linear && " + q + "extract_area '" + w.File("o_pbig.v") + "' '" +
                                    w.File("o_pcut.v") + "' 0 0 6000 4000 && " + q + "composite2 '" + w.File("o_pcut.v") +
                                    "' '" + v + "' '" + w.File("o_pcomp.v") + "' add");
            } else {
                std::fprintf(stderr, "vips could not prepare the mosaic, paper or grid pictures: comparison skipped\n");
            }
        } else {
            std::fprintf(stderr, "vips could not prepare its pictures: comparison skipped\n");
        }
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (haveIm) {
        PrintRatio(reporter, "BM_Emboss", "IM_shade", "IM_read_baseline", "TEmbossFilter vs -shade 30x45 (want <= 0.5)");
        PrintRatio(reporter, "BM_SpreadPixels30", "IM_spread", "IM_read_baseline", "SpreadPixels vs -spread 30 (want <= 0.33)");
        PrintRatio(reporter, "BM_CatalogueHuePreset", "IM_modulate_hue", "IM_read_baseline",
                   "Catalogue hue preset vs -modulate 100,100,150 (want <= 1)");
    }
    if (haveVips) {
        PrintRatio(reporter, "BM_MyTwist", "vips_mapim", "vips_copy_baseline", "MyTwist vs mapim (want <= 2)");
        PrintRatio(reporter, "BM_Fisha", "vips_mapim", "vips_copy_baseline", "Fisha vs mapim (want <= 2)");
        PrintRatio(reporter, "BM_DreamLight0", "vips_resize_composite2", "vips_copy_baseline",
                   "DreamLight 0 vs resize + composite2 (want <= 2)");
        PrintRatio(reporter, "BM_MosaicLabelPaint", "vips_labelregions", "vips_copy_cells",
                   "LabelRegions + PaintRegionAverages vs labelregions (want <= 2)");
        PrintRatio(reporter, "BM_CatalogueAreaMerge", "vips_composite2_over", "vips_copy_baseline",
                   "Catalogue area merge vs composite2 over (want <= 1.5)");
        PrintRatio(reporter, "BM_BlendMix", "vips_resize_composite2_paper", "vips_copy_baseline",
                   "BlendMix vs resize + composite2 (want <= 2)");
        const double iteration = reporter.seconds["BM_Watercolor1"] - reporter.seconds["BM_Watercolor0"];
        const double copy = reporter.seconds["vips_copy_grid"];
        if (iteration > 0 && copy > 0)
            std::printf("One watercolour iteration vs copy of the grid's bytes: ours / reference = %.2f (want <= 2)\n",
                        iteration / copy);
    }
    {
        const double replay = reporter.seconds["BM_CatalogueChainReplay1"], direct = reporter.seconds["BM_CatalogueDirectOp"];
        if (replay > 0 && direct > 0)
            std::printf("One-entry chain replay vs its operation called directly: %.2f (want <= 1.2)\n", replay / direct);
    }
    {
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("Watercolour grid: %.0f MB for 24 MP; peak memory of this program: %.0f MB\n",
                    TMainWater().GridBytes(kWidth, kHeight) / 1048576.0, usage.ru_maxrss / 1024.0);
    }
    benchmark::Shutdown();
    return 0;
}
