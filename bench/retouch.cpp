// Brush strokes on a 24 MP picture, one thread: 200 dabs of a 250-px brush
// (blur, paint, clone stamp), each timed as a stroke runs (the picture's
// source copy set, then the dabs). vips (one thread) blurs and composites a
// strip with the same pixel count for comparison when it is installed.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include "platform/parallel/ParallelFor.h"
#include "retouch/brushes/BrushTip.h"
#include "retouch/brushes/GTBrush.h"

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

template <class Brush, class Setup>
double TimeStroke(Setup setup, int runs)
{
    return BestSeconds([&] {
        TBitmap32 picture = Picture();  // shares the pixels, as the view shares them with the history
        Brush brush;
        setup(brush, picture);
        Stroke(brush, picture);
        benchmark::DoNotOptimize(picture.ConstBits());
    }, runs);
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

struct VipsTimes {
    double blur = -1;
    double composite = -1;
};

// vips on a strip of the picture with the stroke's pixel count: its run
// minus a run that only reads and writes the same file.
VipsTimes VipsStripTimes(double sigma)
{
    VipsTimes t;
    const std::string vips = OneThreadVips();
    if (vips.empty())
        return t;
    const Workspace& w = Files();
    const long long pixels = 1LL * kDabs * kBrushSize * kBrushSize;
    const int stripHeight = int((pixels + kWidth - 1) / kWidth);
    const std::string strip = w.File("strip.v");
    const std::string overlay = w.File("overlay.v");
    const std::string q = "'";
    if (std::system((q + vips + "' crop '" + w.ppm + "' '" + strip + "' 0 0 " + std::to_string(kWidth) + " " +
                     std::to_string(stripHeight))
                        .c_str()) != 0 ||
        std::system((q + vips + "' bandjoin_const '" + strip + "' '" + overlay + "' 160").c_str()) != 0) {
        std::fprintf(stderr, "vips could not prepare the strip: comparison skipped\n");
        return t;
    }
    auto run = [](const std::string& command) {
        return BestSeconds([&] {
            if (std::system(command.c_str()) != 0)
                std::fprintf(stderr, "failed: %s\n", command.c_str());
        }, 3);
    };
    const double copy = run(q + vips + "' copy '" + strip + "' '" + w.File("o_copy.v") + "'");
    t.blur = run(q + vips + "' gaussblur '" + strip + "' '" + w.File("o_blur.v") + "' " + std::to_string(sigma)) - copy;
    t.composite = run(q + vips + "' composite2 '" + strip + "' '" + overlay + "' '" + w.File("o_comp.v") + "' over") -
                  copy;
    return t;
}

}  // namespace

BENCHMARK(BM_BlurStroke)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintStroke)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CloneStroke)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qv::SetParallelThreadCount(1);  // the targets are set for one thread
    Picture();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double blur = TimeStroke<TBlurBrush>(BlurSetup, 3);
    const double paint = TimeStroke<TPaintBrush>(PaintSetup, 3);
    const double clone = TimeStroke<TCloneStampBrush>(CloneSetup, 3);
    const double sigma = double(kStrength) * 4.0 / 100.0 + 1.0;
    const VipsTimes v = VipsStripTimes(sigma);
    std::printf("strokes of %d dabs, %d px: blur %.0f ms, paint %.0f ms, clone %.0f ms\n", kDabs, kBrushSize,
                blur * 1e3, paint * 1e3, clone * 1e3);
    if (v.blur > 0)
        std::printf("blur stroke / vips gaussblur sigma %.1f on the same pixel count (%.0f ms): %.2f; target at most 2\n",
                    sigma, v.blur * 1e3, blur / v.blur);
    if (v.composite > 0) {
        std::printf("paint stroke / vips composite2 over (%.0f ms): %.2f; target at most 1.5\n", v.composite * 1e3,
                    paint / v.composite);
        std::printf("clone stroke / vips composite2 over: %.2f; target at most 1.5\n", clone / v.composite);
    }
    if (v.blur <= 0 && v.composite <= 0)
        std::printf("vips not found: comparison skipped\n");
    return 0;
}
