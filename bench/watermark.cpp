// The watermark window's full-size apply of a tiled text on a 24 MP photo:
// the text rendered over the photo's diagonal square, turned by -28 degrees
// and merged by its opacity, one thread, as the window's Apply and the
// macro player call it. Compared with vips (one thread) turning a square of
// the same size by 28 degrees (similarity) and compositing it over the
// photo (composite2), minus vips' plain copy of the photo.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/BenchTiming.h"

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/parallel/ParallelFor.h"
#include "text/watermark/WatermarkOps.h"

namespace {

TTiledTextParams Params()
{
    TTiledTextParams p;
    p.Text = QStringLiteral("© Quarvelink 2026");
    p.FontName = QStringLiteral("Arial");
    p.Angle = -28;
    p.Opacity = 60;
    p.Density = 4;
    return p;
}

// The size the window applies with a 40-pixel preview on a 1024 copy.
constexpr double kFontHeight = 40.0 * 6000 / 1024;

void BM_WatermarkTiledTextApply24MP(benchmark::State& state)
{
    const TBitmap32& picture = benchsupport::Picture();
    const TTiledTextParams p = Params();
    for (auto _ : state) {
        TBitmap32 photo = picture;
        ApplyTiledTextWatermark(photo, p, kFontHeight);
        benchmark::DoNotOptimize(photo.ConstBits());
    }
}
BENCHMARK(BM_WatermarkTiledTextApply24MP)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qv::SetParallelThreadCount(1);
    benchsupport::Picture();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    using namespace benchsupport;
    const std::string vips = OneThreadVips();
    bool haveVips = false;
    if (!vips.empty()) {
        const Workspace& w = Files();
        const std::string q = "'" + vips + "' ";
        const int side = int(std::ceil(Diagonal(kWidth, kHeight)));
        const std::string base = w.File("base.v"), square = w.File("square.v"), turned = w.File("turned.v");
        // The turned square's corner lands where the photo's centre stays
        // the square's centre.
        const double a = 28 * 3.14159265358979323846 / 180;
        const int turnedSide = int(std::ceil(side * (std::cos(a) + std::sin(a))));
        const int x = kWidth / 2 - turnedSide / 2, y = kHeight / 2 - turnedSide / 2;
        const bool ok = std::system((q + "copy '" + w.ppm + "' '" + base + "'").c_str()) == 0 &&
                        std::system((q + "black '" + w.File("black.v") + "' " + std::to_string(side) + " " +
                                     std::to_string(side) + " --bands 4").c_str()) == 0 &&
                        std::system((q + "copy '" + w.File("black.v") + "' '" + square +
                                     "' --interpretation srgb").c_str()) == 0;
        if (ok) {
            RegisterToolRuns("vips_similarity_composite2",
                             q + "copy '" + base + "' '" + w.File("o_copy.v") + "'",
                             q + "similarity '" + square + "' '" + turned + "' --angle 28 && " + q + "composite2 '" +
                                 base + "' '" + turned + "' '" + w.File("o_over.v") + "' over --x " +
                                 std::to_string(x) + " --y " + std::to_string(y),
                             3);
            haveVips = true;
        } else {
            std::fprintf(stderr, "vips could not prepare its pictures: comparison skipped\n");
        }
    }
    return RunAndPrintToolRatio(haveVips, "BM_WatermarkTiledTextApply24MP", "vips_similarity_composite2",
                                "Tiled text watermark apply vs vips similarity + composite2 (want <= 2): ours / reference");
}
