// The background commands' work on a 24 MP page: a square background scaled
// to cover a 6000 x 4000 page and its middle cut out (FitBackground, what
// BackFromFile and the catalogue call once the file is read), against vips
// resize with the linear kernel to the same cover size, and the 24 gradient
// fills (GradFull) against ImageMagick's linear and radial gradients, both
// references called in this process; one thread against one, then all cores.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/MagickReference.h"
#include "bench/support/VipsReference.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "compositions/backgrounds/BackgroundOps.h"

namespace {

using namespace benchsupport;

constexpr int kSide = 3000;  // the square background; its cover is 6000 x 6000

const TBitmap32& SquareBackground()
{
    static const TBitmap32 back = [] {
        TBitmap32 b(kSide, kSide);
        Picture().DrawTo(b, 0, 0, QRect(1000, 500, kSide, kSide));
        return b;
    }();
    return back;
}

void BM_BackgroundCover(benchmark::State& state)
{
    const TBitmap32& back = SquareBackground();
    TBitmap32 page(kWidth, kHeight);
    for (auto _ : state) {
        FitBackground(back, page, {false, 255});
        benchmark::DoNotOptimize(page.Bits());
    }
}

void BM_GradFull24(benchmark::State& state)
{
    TBitmap32 page(kWidth, kHeight);
    for (auto _ : state) {
        for (int i = 0; i < kGradientListCount; ++i) {
            GradFull(page, TGradientKind::Calendar, i, Color32(20, 40, 200), Color32(250, 230, 10));
            benchmark::DoNotOptimize(page.Bits());
        }
    }
}

}  // namespace

BENCHMARK(BM_BackgroundCover)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradFull24)->MinTime(2.0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    PinOneThread();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // libvips in this process scaling the square to the same cover size with
    // the linear kernel, only the middle made.
    const TBitmap32& back = SquareBackground();
    const VipsRef square = VipsWrap(back);
    TBitmap32 page(kWidth, kHeight);
    Compare("background cover of a 6000 x 4000 page (FitBackground)", [&] { FitBackground(back, page, {false, 255}); },
            "vips_resize x 2, linear, middle cut", VipsWork([&](VipsImage** out) {
                VipsRef cover;
                if (vips_resize(square, cover.out(), 2.0, "kernel", VIPS_KERNEL_LINEAR, nullptr))
                    return -1;
                return vips_crop(cover, out, 0, (2 * kSide - kHeight) / 2, kWidth, kHeight, nullptr);
            }),
            kNoTarget, kVipsThreads);
    // ImageMagick's linear and radial gradients of the page's size against
    // one of our 24 gradient fills (the mean of the 24).
    const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
    Compare("gradient fill of a 6000 x 4000 page (GradFull, mean of 24)", [&] {
        for (int i = 0; i < kGradientListCount; ++i)
            GradFull(page, TGradientKind::Calendar, i, Color32(20, 40, 200), Color32(250, 230, 10));
    }, "ImageMagick gradient + radial-gradient, x 12", [&] {
        for (int i = 0; i < kGradientListCount / 2; ++i) {
            MagickMake(kWidth, kHeight, "gradient:#1428C8-#FAE60A");
            MagickMake(kWidth, kHeight, "radial-gradient:#1428C8-#FAE60A");
        }
    }, kNoTarget, kMagickThreads, 1);
    return 0;
}
