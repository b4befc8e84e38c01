// The Gaussian blur every blur tool shares (GaussianBlurBitmap32), the noise
// command's median and the shadows/highlights correction on a 24 MP picture,
// against libvips in this process: gaussblur at sigma = our radius (our
// weights are exp(-(k/r)^2 / 2)) for the radii the blur command, the brushes
// and the blur-background tools use (2, 5, 10) and 20, its mask cut at the
// amplitude that gives it as many taps as ours (the same work; vips's
// default cut, a shorter mask, is printed too, and for radius 20, the
// largest, it and vips's approximate mode, the fastest a user would pick,
// have targets of their own); the median against vips_rank over the same
// 30 x 30 window; shadows and highlights against libvips doing the same
// kind of work (its mask shrunk to 250 pixels, blurred and scaled back up,
// then each pixel moved by its mask's brightness), printed only. libvips works on the photo's three bands, as
// a user's call on a JPEG does. One thread against one thread, then all
// cores against all cores.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/VipsReference.h"

#include "corrections/filters/FilterOps.h"
#include "corrections/lighting/ShadowsHighlights.h"
#include "effects/filters/GaussianBlur.h"

#include <cmath>
#include <string>

namespace {

using namespace benchsupport;

void BM_GaussianBlurBitmap32(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    for (auto _ : state) {
        GaussianBlurBitmap32(bmp, double(state.range(0)));
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

void BM_NoiseMedian30x30(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    for (auto _ : state) {
        MedianFilter(bmp, 30, 30);
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

void BM_AdjustShadowsHighlights(benchmark::State& state)
{
    const TBitmap32& src = Picture();
    TBitmap32 dst(kWidth, kHeight);
    for (auto _ : state) {
        AdjustShadowsHighlights(src, dst, FixedLightingParams(150, 150));
        benchmark::DoNotOptimize(dst.Bits());
    }
}

// vips's mask reaches as far as its amplitude stays at min_ampl; ours keeps
// n taps each side, so a cut just below the n-th weight gives vips n too.
double SameTapsAmplitude(double radius)
{
    const int n = int(GaussianKernel(radius).size() / 2);
    return std::exp(-std::pow((n + 0.5) / radius, 2) / 2);
}

}  // namespace

BENCHMARK(BM_GaussianBlurBitmap32)->Arg(2)->Arg(5)->Arg(10)->Arg(20)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NoiseMedian30x30)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AdjustShadowsHighlights)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    PinOneThread();
    Picture();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const TBitmap32& source = Picture();
    const VipsRef in = VipsPhoto(source);
    TBitmap32 bmp;
    // Our blur works in place: every run starts from the picture (not timed).
    auto ourBlur = [&](double radius) {
        return Task([&] { bmp = source; bmp.MakeUnique(); }, [&bmp, radius] { GaussianBlurBitmap32(bmp, radius); });
    };
    for (const int radius : {2, 5, 10, 20}) {
        const double ampl = SameTapsAmplitude(radius);
        Compare("Gaussian blur radius " + std::to_string(radius), ourBlur(radius),
                "vips_gaussblur sigma " + std::to_string(radius) + ", same taps",
                VipsWork([&in, radius, ampl](VipsImage** out) {
                    return vips_gaussblur(in, out, double(radius), "min_ampl", ampl, nullptr);
                }),
                1.0, kVipsThreads, 3);
        CompareOneThread("Gaussian blur radius " + std::to_string(radius), ourBlur(radius),
                         "vips_gaussblur sigma " + std::to_string(radius) + ", default mask",
                         VipsWork([&in, radius](VipsImage** out) { return vips_gaussblur(in, out, double(radius), nullptr); }),
                         radius == 20 ? 1.0 : kNoTarget, kVipsThreads, 3);
        if (radius == 20)
            CompareOneThread("Gaussian blur radius 20", ourBlur(radius), "vips_gaussblur sigma 20, approximate",
                             VipsWork([&in](VipsImage** out) {
                                 return vips_gaussblur(in, out, 20.0, "precision", VIPS_PRECISION_APPROXIMATE, nullptr);
                             }),
                             1.0, kVipsThreads, 3);
    }

    // The noise command's window on a 24 MP photo is 30 x 30.
    const int side = NoiseWindowSide(kWidth);
    Compare("median " + std::to_string(side) + " x " + std::to_string(side),
            Task([&] { bmp = source; bmp.MakeUnique(); }, [&] { MedianFilter(bmp, side, side); }),
            "vips_rank, same window, middle value", VipsWork([&in, side](VipsImage** out) {
                return vips_rank(in, out, side, side, side * side / 2, nullptr);
            }),
            1.0, kVipsThreads, 1);

    // Shadows and highlights: a brightness mask made small, blurred and
    // scaled back up, then each pixel worked out from itself and its mask.
    // libvips does the same steps: the photo shrunk to 250 pixels wide, the
    // blur at the mask's radius, a cubic resize back to full size, and each
    // pixel lifted or lowered by its mask's distance from middle grey
    // (vips_linear1, vips_add, cast back to bytes). These steps take libvips
    // some fifteen seconds a run, fifty times ours: no yardstick for a
    // target, so the row is printed only.
    TBitmap32 dst(kWidth, kHeight);
    const TParams lighting = FixedLightingParams(150, 150);
    const double maskSigma = LightingMaskRadius(lighting);
    const double down = 250.0 / kWidth;
    Compare("shadows and highlights", [&] { AdjustShadowsHighlights(source, dst, lighting); },
            "vips: shrink to 250 px, gaussblur, cubic resize back, add the mask's offset",
            VipsWork([&in, down, maskSigma](VipsImage** out) {
                VipsRef small, blurred, mask, offset, sum;
                if (vips_resize(in, small.out(), down, "kernel", VIPS_KERNEL_LINEAR, nullptr) ||
                    vips_gaussblur(small, blurred.out(), maskSigma, nullptr) ||
                    vips_resize(blurred, mask.out(), double(kWidth) / small.get()->Xsize, "vscale",
                                double(kHeight) / small.get()->Ysize, "kernel", VIPS_KERNEL_CUBIC, nullptr) ||
                    vips_linear1(mask, offset.out(), -0.5, 64.0, nullptr) || vips_add(in, offset, sum.out(), nullptr))
                    return -1;
                return vips_cast(sum, out, VIPS_FORMAT_UCHAR, nullptr);
            }),
            kNoTarget, kVipsThreads, 3);
    return 0;
}
