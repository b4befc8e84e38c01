// The watermark window's full-size apply of a tiled text on a 24 MP photo:
// the text rendered over the photo's diagonal square, turned by -28 degrees
// and merged by its opacity, one thread, as the window's Apply and the
// macro player call it. Compared with libvips in this process turning a
// square of the same size by 28 degrees (similarity) and compositing it over
// the photo (composite2). The tiled picture is compared with the same vips
// work; five pictures placed on the photo with five vips composite2 calls of
// the same sizes. One thread against one, then all cores against all.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/VipsReference.h"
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

void RunTiledText()
{
    TBitmap32 photo = benchsupport::Picture();
    ApplyTiledTextWatermark(photo, Params(), kFontHeight);
    benchmark::DoNotOptimize(photo.ConstBits());
}

void BM_WatermarkTiledTextApply24MP(benchmark::State& state)
{
    for (auto _ : state)
        RunTiledText();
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

void RunTiledImage()
{
    static const TBitmap32 logo = Logo();
    TTiledImageParams p;
    p.Size = 4;
    p.Density = 4;
    p.Opacity = 60;
    p.Angle = -28;
    TBitmap32 photo = benchsupport::Picture();
    ApplyTiledImageWatermark(photo, logo, p);
    benchmark::DoNotOptimize(photo.ConstBits());
}

void BM_WatermarkTiledImageApply24MP(benchmark::State& state)
{
    for (auto _ : state)
        RunTiledImage();
}
BENCHMARK(BM_WatermarkTiledImageApply24MP)->Iterations(3)->Unit(benchmark::kMillisecond);

// Five pictures of 1200 x 600, each already at its box size, unturned.
constexpr int kPicW = 1200, kPicH = 600, kPictures = 5;

void RunFivePictures()
{
    static const std::vector<TPlacedPicture> placed = [] {
        TBitmap32 logo = Logo();
        ResizeBitmap32(&logo, kPicW, kPicH, false, 0);
        std::vector<TPlacedPicture> list(kPictures);
        for (int i = 0; i < kPictures; ++i) {
            list[i].Picture = logo;
            list[i].Box = QRectF(200 + i * 900, 300 + i * 600, kPicW, kPicH);
            list[i].Opacity = 100;
        }
        return list;
    }();
    TBitmap32 photo = benchsupport::Picture();
    ApplyPicturesOnPhoto(photo, placed);
    benchmark::DoNotOptimize(photo.ConstBits());
}

void BM_WatermarkPicturesApply24MP(benchmark::State& state)
{
    for (auto _ : state)
        RunFivePictures();
}
BENCHMARK(BM_WatermarkPicturesApply24MP)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qv::SetParallelThreadCount(1);
    benchsupport::UseProgramFolder();
    benchsupport::Picture();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    using namespace benchsupport;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // libvips in this process: a square as large as the picture's diagonal
    // turned by 28 degrees and laid over the photo (the tiled watermarks'
    // work), and five pictures laid over it one after the other.
    const VipsRef base = VipsWrap(Picture());
    const int side = int(std::ceil(Diagonal(kWidth, kHeight)));
    const double a = 28 * 3.14159265358979323846 / 180;
    const int turnedSide = int(std::ceil(side * (std::cos(a) + std::sin(a))));
    const int x = kWidth / 2 - turnedSide / 2, y = kHeight / 2 - turnedSide / 2;
    auto blackSrgb = [](int w, int h) {
        VipsRef black, srgb;
        VipsCheck(vips_black(black.out(), w, h, "bands", 4, nullptr), "black");
        VipsCheck(vips_copy(black, srgb.out(), "interpretation", VIPS_INTERPRETATION_sRGB, nullptr), "copy");
        return VipsMaterialize(srgb);
    };
    const VipsRef square = blackSrgb(side, side), pic = blackSrgb(kPicW, kPicH);
    const Work turnAndLay = VipsWork([&](VipsImage** out) {
        VipsRef turned;
        if (vips_similarity(square, turned.out(), "angle", 28.0, nullptr))
            return -1;
        return vips_composite2(base, turned, out, VIPS_BLEND_MODE_OVER, "x", x, "y", y, nullptr);
    });
    const Work five = VipsWork([&](VipsImage** out) {
        VipsRef at;
        VipsImage* under = base;
        for (int i = 0; i < kPictures; ++i) {
            VipsRef next;
            if (vips_composite2(under, pic, next.out(), VIPS_BLEND_MODE_OVER, "x", 200 + i * 900, "y", 300 + i * 600,
                                nullptr))
                return -1;
            at = std::move(next);
            under = at;
        }
        *out = at.get();
        g_object_ref(*out);
        return 0;
    });
    Compare("tiled text watermark apply", RunTiledText, "vips_similarity + vips_composite2",
            turnAndLay, 2.0, kVipsThreads, 3);
    Compare("tiled picture watermark apply", RunTiledImage, "vips_similarity + vips_composite2",
            turnAndLay, 2.0, kVipsThreads, 3);
    Compare("five pictures on the photo", RunFivePictures, "five vips_composite2", five, 1.5,
            kVipsThreads, 3);
    return 0;
}
