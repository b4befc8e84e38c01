// The watermark window's full-size apply of a tiled text on a 24 MP photo:
// the text rendered over the photo's diagonal square, turned by -28 degrees
// and merged by its opacity, one thread, as the window's Apply and the
// macro player call it. Compared with vips (one thread) turning a square of
// the same size by 28 degrees (similarity) and compositing it over the
// photo (composite2), minus vips' plain copy of the photo. The tiled
// picture is compared with the same vips work; five pictures placed on the
// photo with five vips composite2 calls of the same sizes.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/BenchTiming.h"

#include <QApplication>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/imagesuite/BitmapConversions.h"
#include "platform/parallel/ParallelFor.h"
#include "text/watermark/WatermarkOps.h"
#include "text/watermark/WatermarkPictureOps.h"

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

// A 400 x 200 logo with a transparent margin.
TBitmap32 Logo()
{
    TBitmap32 b;
    b.SetSize(400, 200);
    b.Clear(0);
    for (int y = 40; y < 160; ++y)
        for (int x = 40; x < 360; ++x)
            b.SetPixel(x, y, 0xFF000000u | uint32_t((x * 3) & 255) << 16 | uint32_t(y & 255) << 8 | 0x80);
    b.SetDrawMode(TDrawMode::dmBlend);
    return b;
}

void BM_WatermarkTiledImageApply24MP(benchmark::State& state)
{
    const TBitmap32& picture = benchsupport::Picture();
    const TBitmap32 logo = Logo();
    TTiledImageParams p;
    p.Size = 4;
    p.Density = 4;
    p.Opacity = 60;
    p.Angle = -28;
    for (auto _ : state) {
        TBitmap32 photo = picture;
        ApplyTiledImageWatermark(photo, logo, p);
        benchmark::DoNotOptimize(photo.ConstBits());
    }
}
BENCHMARK(BM_WatermarkTiledImageApply24MP)->Iterations(3)->Unit(benchmark::kMillisecond);

// Five pictures of 1200 x 600, each already at its box size, unturned.
constexpr int kPicW = 1200, kPicH = 600, kPictures = 5;

void BM_WatermarkPicturesApply24MP(benchmark::State& state)
{
    const TBitmap32& picture = benchsupport::Picture();
    TBitmap32 logo = Logo();
    ResizeBitmap32(&logo, kPicW, kPicH, false, 0);
    std::vector<TPlacedPicture> placed(kPictures);
    for (int i = 0; i < kPictures; ++i) {
        placed[i].Picture = logo;
        placed[i].Box = QRectF(200 + i * 900, 300 + i * 600, kPicW, kPicH);
        placed[i].Opacity = 100;
    }
    for (auto _ : state) {
        TBitmap32 photo = picture;
        ApplyPicturesOnPhoto(photo, placed);
        benchmark::DoNotOptimize(photo.ConstBits());
    }
}
BENCHMARK(BM_WatermarkPicturesApply24MP)->Iterations(3)->Unit(benchmark::kMillisecond);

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
            // Five placed pictures: five composite2 calls, each on the last one's result.
            std::string five;
            std::string prev = base;
            for (int i = 0; i < kPictures; ++i) {
                const std::string out = w.File(("five" + std::to_string(i) + ".v").c_str());
                five += (i ? " && " : "") + q + "composite2 '" + prev + "' '" + w.File("pic.v") + "' '" + out +
                        "' over --x " + std::to_string(200 + i * 900) + " --y " + std::to_string(300 + i * 600);
                prev = out;
            }
            const bool picOk = std::system((q + "black '" + w.File("picb.v") + "' " + std::to_string(kPicW) + " " +
                                            std::to_string(kPicH) + " --bands 4").c_str()) == 0 &&
                               std::system((q + "copy '" + w.File("picb.v") + "' '" + w.File("pic.v") +
                                            "' --interpretation srgb").c_str()) == 0;
            if (picOk)
                benchmark::RegisterBenchmark("vips_five_composite2", RunCommand, five)
                    ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
            haveVips = true;
        } else {
            std::fprintf(stderr, "vips could not prepare its pictures: comparison skipped\n");
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (haveVips) {
        PrintToolRatio(reporter, "BM_WatermarkTiledTextApply24MP", "vips_similarity_composite2",
                       "Tiled text watermark apply vs vips similarity + composite2 (want <= 2): ours / reference");
        PrintToolRatio(reporter, "BM_WatermarkTiledImageApply24MP", "vips_similarity_composite2",
                       "Tiled picture watermark apply vs vips similarity + composite2 (want <= 2): ours / reference");
        PrintToolRatio(reporter, "BM_WatermarkPicturesApply24MP", "vips_five_composite2",
                       "Five pictures on the photo vs five vips composite2 (want <= 1.5): ours / reference");
    }
    benchmark::Shutdown();
    return 0;
}
