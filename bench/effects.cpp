// Effect routines on the 24 MP picture against references called in this
// process on the same picture: ImageMagick's shade, spread and modulate,
// vips_mapim through an index image of the picture's size, vips_resize plus
// vips_composite2 for the light overlay and the old-scroll mix,
// vips_composite2 "over" for the area merge, vips_labelregions on the
// default mosaic's cell picture, and memcpy of as many bytes as the
// watercolour grid holds (the work one iteration compares to). One thread
// against one thread, then all cores against all cores where the reference
// has threads.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/MagickReference.h"
#include "bench/support/VipsReference.h"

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
#include "bench/support/ProgramFolder.h"

#include <QCoreApplication>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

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
    s.CanvasFileName = benchsupport::BuiltProgramFolder() + QStringLiteral("/Data/Canvas/1.jpg");
    TEffectContext ctx;
    ctx.ProgramDir = benchsupport::BuiltProgramFolder();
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
    TEffectControls controls;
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

namespace {

// Ends the program when an effect cannot find its program data.
void Require(const TEffectResult& r, const char* what)
{
    if (!r) {
        std::fprintf(stderr, "%s failed: the program data is missing (run the data generator)\n", what);
        std::exit(2);
    }
}

// The mosaic's cell picture as one band: 255 inside the pieces, 0 on the lines.
VipsRef MosaicCellImage()
{
    const TBinaryMask& mask = DefaultMosaicCells();
    std::vector<uint8_t> cells(size_t(mask.Width()) * size_t(mask.Height()));
    for (int y = 0; y < mask.Height(); ++y)
        for (int x = 0; x < mask.Width(); ++x)
            cells[size_t(y) * size_t(mask.Width()) + size_t(x)] = mask.ReadCell(x, y) ? 255 : 0;
    VipsRef image(vips_image_new_from_memory_copy(cells.data(), cells.size(), mask.Width(), mask.Height(), 1,
                                                  VIPS_FORMAT_UCHAR));
    VipsCheck(image.get() ? 0 : -1, "cells");
    return image;
}

// A picture file read by libvips once, into memory.
VipsRef VipsFile(const QString& path)
{
    const VipsRef file(vips_image_new_from_file(path.toUtf8().constData(), nullptr));
    VipsCheck(file.get() ? 0 : -1, "read");
    return VipsMaterialize(file);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PinOneThread();  // the targets are set for one thread
    UseProgramFolder();  // the overlays, papers and area masks
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // ImageMagick works on its own copy of the picture (its colours, as read
    // from a file without alpha), changed in place run after run.
    MagickPicture magick(Picture(), false);
    TBitmap32 bmp;
    const Work fresh = [&] {
        bmp = Picture();
        bmp.Bits();  // a picture of its own, as the command's copy is
    };
    Compare("emboss (TEmbossFilter)", Task(fresh, [&] { TEmbossFilter().Emboss(bmp); }),
            "ImageMagick MagickShadeImage 30x45", [&] { MagickShade(magick, 30, 45); }, 0.5, kMagickThreads, 3);
    TNoiseRandom rng(1);
    Compare("spread pixels 30 (SpreadPixels)", Task(fresh, [&] { SpreadPixels(bmp, 30, rng); }),
            "ImageMagick MagickSpreadImage 30", [&] { MagickSpread(magick, 30); }, 0.33, kMagickThreads, 3);
    TEffectControls controls;
    Compare("catalogue hue preset (colour mode 0)", Task(fresh, [&] {
        TEffectRun run{controls, {}, rng};
        ApplyEffectOperation(bmp, ecColour, 0, 10, run);
    }), "ImageMagick MagickModulateImage 100,100,150", [&] { MagickModulate(magick, 100, 100, 150); }, 1.0,
            kMagickThreads, 3);

    // libvips: the picture's own pixels, no copy.
    const VipsRef picture = VipsWrap(Picture());
    const VipsRef coordinates = VipsCoordinates(kWidth, kHeight, 0.3, 0.6);
    const Work mapim = VipsWork(VipsMapimBilinear(picture, coordinates));
    Compare("twist (MyTwist)", Task(fresh, [&] { MyTwist(bmp, {3, 33}); }), "vips_mapim bilinear, same size", mapim,
            2.0, kVipsThreads, 3);
    Compare("fish-eye (Fisha)", Task(fresh, [&] { Fisha(bmp, {3, 33}); }), "vips_mapim bilinear, same size", mapim,
            2.0, kVipsThreads, 3);

    // The light: the 1600 x 1200 overlay stretched to the picture and added.
    const VipsRef light = VipsFile(OverlayPath(ProgramDir, TOverlaySet::Lights, 2, false));
    Compare("dream light 0 (DreamLight)",
            Task(fresh, [&] { Require(DreamLight(bmp, {0, 2, 40, 1, false}), "DreamLight"); }),
            "vips_resize 3.75 linear + vips_composite2 add", VipsWork([&](VipsImage** out) {
                VipsRef big;
                if (vips_resize(light, big.out(), 3.75, "kernel", VIPS_KERNEL_LINEAR, nullptr) != 0)
                    return -1;
                return vips_composite2(picture, big, out, VIPS_BLEND_MODE_ADD, nullptr);
            }),
            2.0, kVipsThreads, 3);

    // The old scroll: the paper stretched to the picture and mixed with it.
    TEffectEngineSettings paperSettings;
    paperSettings.CanvasFileName = ProgramDir + QStringLiteral("Data/Canvas/1.jpg");
    TEffectContext ctx;
    ctx.ProgramDir = ProgramDir;
    const VipsRef paper = VipsFile(paperSettings.CanvasFileName);
    Compare("old scroll, paper 1 (BlendMix)",
            Task(fresh, [&] { Require(BlendMix(bmp, 5, 100, 0, paperSettings, ctx), "BlendMix"); }),
            "vips_resize 4 linear + extract_area + vips_composite2 add", VipsWork([&](VipsImage** out) {
                VipsRef big, cut;
                if (vips_resize(paper, big.out(), 4, "kernel", VIPS_KERNEL_LINEAR, nullptr) != 0 ||
                    vips_extract_area(big, cut.out(), 0, 0, kWidth, kHeight, nullptr) != 0)
                    return -1;
                return vips_composite2(cut, picture, out, VIPS_BLEND_MODE_ADD, nullptr);
            }),
            2.0, kVipsThreads, 3);

    // The oval area laid over the processed picture, against an RGBA picture
    // of the same size (half transparent) laid over the photo.
    TBitmap32 effect = Picture();
    AdjustTint(effect, 90);
    VipsRef colours, halfAlpha;
    VipsCheck(vips_extract_band(picture, colours.out(), 0, "n", 3, nullptr), "extract_band");
    VipsCheck(vips_bandjoin_const1(colours, halfAlpha.out(), 128, nullptr), "bandjoin_const");
    const VipsRef translucent = VipsMaterialize(halfAlpha);
    Compare("catalogue oval area merge (ApplyEffectArea)", Task([&] {
        bmp = effect;
        bmp.Bits();
    }, [&] {
        if (!ApplyEffectArea(bmp, Picture(), eaOval, QString())) {
            std::fprintf(stderr, "the area mask is missing (run the data generator)\n");
            std::exit(2);
        }
    }), "vips_composite2 over, same size", VipsWork([&](VipsImage** out) {
        return vips_composite2(picture, translucent, out, VIPS_BLEND_MODE_OVER, nullptr);
    }), 1.5, kVipsThreads, 3);

    // The mosaic after its lines are drawn: the pieces labelled and painted
    // with their averages.
    TPixels source;
    source.LoadBMP(Picture(), 1);
    TPixels output;
    TIndexMask labels;
    TBinaryMask mask;
    const VipsRef cells = MosaicCellImage();
    Compare("mosaic pieces (LabelRegions + PaintRegionAverages)", Task([&] {
        mask = DefaultMosaicCells();
        output.CreateEmpty(kWidth, kHeight, 255, 2);
    }, [&] {
        const int n = LabelRegions(mask, labels);
        PaintRegionAverages(n, labels, source, output);
    }), "vips_labelregions of the cell picture", VipsWork([&](VipsImage** out) {
        return vips_labelregions(cells, out, nullptr);
    }), 2.0, kVipsThreads, 3);

    // One watercolour iteration (a run with four less a run with none, over
    // four: one iteration alone is lost in the noise of the set-up both
    // runs share) against a copy of as many bytes as its grid holds.
    constexpr int kWaterIterations = 4;
    TMainWater water;
    auto watercolour = [&](int iterations) {
        return Task(fresh, [&, iterations] {
            TNoiseRandom seeded(1);
            water.RunClick(bmp, iterations, seeded);
        });
    };
    const auto [some, none] = TimeAlternately(watercolour(kWaterIterations), watercolour(0), 3);
    const double copy = MedianSeconds(MemcpyOfPicture(water.GridBytes(kWidth, kHeight)), 3);
    PrintResult("one watercolour iteration (TMainWater)", 1, (some - none) / kWaterIterations,
                "memcpy of the grid's bytes", copy, 2.0);

    TEffectChain chain;
    chain.Entries.push_back({TArtos{ecColour, 0, 10, 0, false, 0, 0, 0, 0}, {}});
    CompareOneThread("one-entry effect chain replay", Task(fresh, [&] { ReplayEffectChain(bmp, chain, controls, {}); }),
                     "its operation called directly (AdjustTint)", Task(fresh, [&] { AdjustTint(bmp, 10 * 30 - 195); }),
                     1.2, {}, 5);

    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("Watercolour grid: %.0f MB for 24 MP; peak memory of this program: %.0f MB\n",
                water.GridBytes(kWidth, kHeight) / 1048576.0, usage.ru_maxrss / 1024.0);
    return 0;
}
