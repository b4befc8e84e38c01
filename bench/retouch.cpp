// Brush strokes on a 24 MP picture: 200 dabs of a 250-px brush (blur,
// paint, clone stamp), each timed as a stroke runs (the picture's source
// copy set, then the dabs), against libvips in this process on a strip of
// the picture with the same pixel count (gaussblur for the blur, composite2
// "over" for paint and clone).
//
// The liquify window on the same picture: the whole view rendered through a
// 24 MP mesh (against vips_mapim with an index image of the same size), and
// one brush step of a 200-px brush, which re-renders only its square
// (against vips_mapim on a crop of that size). One thread against one
// thread, then all cores against all cores.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/VipsReference.h"

#include "platform/gr32/TRemapTransformation.h"
#include "platform/gr32/TVectorMap.h"
#include "retouch/brushes/BrushTip.h"
#include "retouch/brushes/GTBrush.h"
#include "retouch/liquify/TLiquifyEngine.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace benchsupport;

constexpr int kBrushSize = 250;
constexpr int kDabs = 200;
constexpr int kStrength = 80;  // the slider's start position

// Dab centres a stroke of 200 dabs leaves: rows across the picture, a
// quarter of the size apart.
const std::vector<QPoint>& DabPoints()
{
    static const std::vector<QPoint> points = [] {
        std::vector<QPoint> p;
        const int step = kBrushSize / 4;
        int x = kBrushSize / 2;
        int y = kBrushSize / 2;
        while (int(p.size()) < kDabs) {
            p.emplace_back(x, y);
            x += step;
            if (x > kWidth - kBrushSize / 2) {
                x = kBrushSize / 2;
                y += kBrushSize;
            }
        }
        return p;
    }();
    return points;
}

const TBitmap32& Tip()
{
    static const TBitmap32 tip = [] {
        TBitmap32 m;
        BuildBrushTip(m, kBrushSize, 50);
        return m;
    }();
    return tip;
}

// What one stroke does: source and mask set at the mouse-down, then the dabs.
void Stroke(TGTBrush& brush, TBitmap32& picture)
{
    brush.SetMask(Tip());
    brush.SetSource(picture);
    for (const QPoint& p : DabPoints())
        brush.Paint(picture, p.x(), p.y(), p.x(), p.y());
}

// One stroke on a picture that shares the pixels, as the view shares them
// with the history.
template <class Brush, class Setup>
Work StrokeWork(Setup setup)
{
    return [setup] {
        TBitmap32 picture = Picture();
        Brush brush;
        setup(brush, picture);
        Stroke(brush, picture);
        benchmark::DoNotOptimize(picture.ConstBits());
    };
}

template <class Brush, class Setup>
double TimeStroke(Setup setup, int runs)
{
    return MedianSeconds(StrokeWork<Brush>(setup), runs);
}

auto BlurSetup = [](TBlurBrush& b, TBitmap32&) { b.SetStrength(kStrength); };
auto PaintSetup = [](TPaintBrush& b, TBitmap32&) { b.SetColor(0xFF2040C0u); };
auto CloneSetup = [](TCloneStampBrush& b, TBitmap32& picture) {
    b.SetPattern(picture);
    b.SetAltPoint(3000, 3000);
};

void BM_BlurStroke(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(TimeStroke<TBlurBrush>(BlurSetup, 1));
}
void BM_PaintStroke(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(TimeStroke<TPaintBrush>(PaintSetup, 1));
}
void BM_CloneStroke(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(TimeStroke<TCloneStampBrush>(CloneSetup, 1));
}

// ---- liquify ---------------------------------------------------------------

constexpr int kLiquifyBrush = 200;
constexpr int kLiquifySteps = 50;

// A smooth mesh of a few pixels with fractions everywhere, as brush work
// leaves it.
const TVectorMap& LiquifyMesh()
{
    static const TVectorMap mesh = [] {
        TVectorMap m(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y) {
            TFixedVector* row = m.Row(y);
            const double vy = 2.7 * std::cos(y / 53.0);
            for (int x = 0; x < kWidth; ++x)
                row[x] = {TFixed(std::lround(3.3 * std::sin(x / 71.0 + y / 97.0) * kFixedOne)),
                          TFixed(std::lround(vy * kFixedOne))};
        }
        return m;
    }();
    return mesh;
}

// The whole view rendered through the mesh.
struct LiquifyRender {
    TRemapTransformation remap{&LiquifyMesh()};
    TBitmap32 view{kWidth, kHeight};
    void operator()()
    {
        remap.Render(Picture(), view);
        benchmark::DoNotOptimize(view.ConstBits());
    }
};

double TimeLiquifyRender(int runs)
{
    LiquifyRender render;
    return MedianSeconds([&] { render(); }, runs);
}

// The window as the brush finds it: set up on the picture once (the mesh
// allocated once), warp mode, a 200-px brush.
struct LiquifyWindowState {
    TLiquifyEngine engine;
    TBitmap32 view;
    LiquifyWindowState()
    {
        engine.Setup(Picture(), view);
        engine.SetBrushSize(kLiquifyBrush);
        engine.UpdateBrush();
        engine.BeginDrag(TBrushToolMode::btmLeft, {1000, 1000});
        engine.Apply({1004, 1000}, view);  // the view takes its own pixels once
    }
};

// The brush steps of a drag of 8 px a step: the mesh under the brush and its
// square of the view, as mouse moves apply them.
void LiquifySteps()
{
    static LiquifyWindowState w;
    for (int i = 0; i < kLiquifySteps; ++i) {
        const QRect r = w.engine.Apply({1000 + (i % 20) * 8, 1000 + (i / 20) * 8}, w.view);
        benchmark::DoNotOptimize(r);
    }
}

double TimeLiquifyStep(int runs) { return MedianSeconds(LiquifySteps, runs) / kLiquifySteps; }

void BM_LiquifyRender(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(TimeLiquifyRender(1));
}
void BM_LiquifyBrushStep(benchmark::State& state)
{
    for (auto _ : state)
        state.SetIterationTime(TimeLiquifyStep(1));
}

}  // namespace

BENCHMARK(BM_LiquifyRender)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiquifyBrushStep)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlurStroke)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintStroke)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloneStroke)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    PinOneThread();  // the targets are set for one thread
    Picture();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The strokes against a strip of the picture as wide as the picture and
    // holding as many pixels as the stroke's dabs cover; the paint's
    // reference lays the strip with a constant alpha of 160 over it.
    const VipsRef picture = VipsWrap(Picture());
    const long long pixels = 1LL * kDabs * kBrushSize * kBrushSize;
    const int stripHeight = int((pixels + kWidth - 1) / kWidth);
    VipsRef cropped, colour, translucent;
    VipsCheck(vips_crop(picture, cropped.out(), 0, 0, kWidth, stripHeight, nullptr), "crop");
    const VipsRef strip = VipsMaterialize(cropped);
    VipsCheck(vips_extract_band(strip, colour.out(), 0, "n", 3, nullptr), "extract_band");
    VipsCheck(vips_bandjoin_const1(colour, translucent.out(), 160, nullptr), "bandjoin_const");
    const VipsRef overlay = VipsMaterialize(translucent);
    const double sigma = double(kStrength) * 4.0 / 100.0 + 1.0;  // the brush's blur radius
    const std::string dabs = std::to_string(kDabs) + " dabs of " + std::to_string(kBrushSize) + " px";
    const Work over = VipsWork([&](VipsImage** out) {
        return vips_composite2(strip, overlay, out, VIPS_BLEND_MODE_OVER, nullptr);
    });
    char blurName[64];
    std::snprintf(blurName, sizeof blurName, "vips_gaussblur sigma %.1f, same pixel count", sigma);
    Compare("blur brush stroke, " + dabs, StrokeWork<TBlurBrush>(BlurSetup), blurName,
            VipsWork(VipsGaussBlur(strip, sigma)), 2.0, kVipsThreads, 3);
    Compare("paint brush stroke, " + dabs, StrokeWork<TPaintBrush>(PaintSetup),
            "vips_composite2 over, same pixel count", over, 1.5, kVipsThreads, 3);
    Compare("clone stamp stroke, " + dabs, StrokeWork<TCloneStampBrush>(CloneSetup),
            "vips_composite2 over, same pixel count", over, 1.5, kVipsThreads, 3);

    // The liquify view against vips_mapim (bilinear) through an index image
    // of fractional positions, the whole picture and a crop of the brush's
    // size at the place the brush works.
    LiquifyRender render;
    const VipsRef coordinates = VipsCoordinates(kWidth, kHeight, 0.3, 0.6);
    Compare("liquify render of the whole view through a 24 MP mesh", [&] { render(); },
            "vips_mapim bilinear, same size", VipsWork(VipsMapimBilinear(picture, coordinates)), 2.0, kVipsThreads, 3);
    VipsRef square;
    VipsCheck(vips_crop(picture, square.out(), 1000, 1000, kLiquifyBrush, kLiquifyBrush, nullptr), "crop");
    const VipsRef crop = VipsMaterialize(square);
    const VipsRef cropIndex = VipsCoordinates(kLiquifyBrush, kLiquifyBrush, 0.3, 0.6);
    const Work cropMapim = VipsWork(VipsMapimBilinear(crop, cropIndex));
    Compare(std::to_string(kLiquifySteps) + " liquify brush steps of " + std::to_string(kLiquifyBrush) + " px",
            LiquifySteps, "as many vips_mapim bilinear of a crop of the brush's size",
            [&] {
                for (int i = 0; i < kLiquifySteps; ++i)
                    cropMapim();
            },
            2.0, kVipsThreads, 5);
    std::printf("liquify mesh memory for 24 MP: %.0f MB\n", double(LiquifyMesh().ByteSize()) / (1024.0 * 1024.0));
    return 0;
}
