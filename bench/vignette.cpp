// The lens correction and the vignette on a 24 MP picture, one thread:
// the correction (one inverse mapping with bilinear sampling per output
// pixel) against vips mapim over a precomputed map of the same size, and the
// full-size vignette with its blur against libvips blurring the photo at the
// same radius and blending the blur in through a mask. The reference is
// libvips in this process, on the photo's three bands for the vignette (as
// a user's call on a JPEG); one thread against one, then all cores against
// all cores.
#include <benchmark/benchmark.h>

#include "bench/support/VipsReference.h"

#include <QCoreApplication>

#include "bench/support/BenchPicture.h"
#include "bench/support/BenchTiming.h"

#include "corrections/vignette/VignetteOps.h"
#include "effects/filters/GaussianBlur.h"
#include "effects/geometry/Geometry.h"
#include "platform/parallel/ParallelFor.h"
#include "shell/Globals.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace benchsupport;

// What the lens dialog's correction calls.
void LensCorrection()
{
    const TBitmap32& src = Picture();
    int w = 0, h = 0;
    TGeometryPixels out = geometry(src.Width(), src.Height(), src.ConstBits(), &w, &h, 40, 20, -10, 0, 3.0f,
                                         false, false, false);
    benchmark::DoNotOptimize(out.data());
    deleteArray(out);
}

void BM_LensCorrection(benchmark::State& state)
{
    for (auto _ : state)
        LensCorrection();
}

// The vignette's Apply: the mask read and the effect with blur 20 made on
// the whole picture (radius 20 / 10 * 6000 / 1000 = 12).
TVignetteSettings BlurredVignette()
{
    TVignetteSettings s;
    s.SetBlurUse(true);
    s.SetBlur(20);
    return s;
}

void BM_VignetteFullSize(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TBitmap32 bmp = Picture();
        bmp.Bits();  // its own memory, as the command's working copy
        state.ResumeTiming();
        TVignetteSettings s = BlurredVignette();
        const TBitmap32 mask = LoadVignetteMask(ProgramDir, s.GetMaskFormNum());
        GenerateVignette(bmp, s, mask);
        benchmark::DoNotOptimize(bmp.ConstBits());
    }
}

void BM_GaussianBlurSameRadius(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TBitmap32 bmp = Picture();
        bmp.Bits();
        state.ResumeTiming();
        GaussianBlurBitmap32(bmp, 12.0);
        benchmark::DoNotOptimize(bmp.ConstBits());
    }
}

}  // namespace

BENCHMARK(BM_LensCorrection)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VignetteFullSize)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussianBlurSameRadius)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PinOneThread();  // the targets are set for one thread
    UseProgramFolder();  // the vignette masks
    Picture();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // libvips in this process: vips_mapim (bilinear) of the picture through
    // a map giving every output pixel its source point, shifted by a
    // fraction so that every sample is a true bilinear one.
    const VipsRef picture = VipsPhoto(Picture());  // a JPEG photo: three bands
    const VipsRef map = VipsCoordinates(kWidth, kHeight, 0.3, 0.6);
    Compare("lens correction (geometry)", LensCorrection, "vips_mapim bilinear, same size",
            VipsWork(VipsMapimBilinear(picture, map)),
            1.0, kVipsThreads, 3);

    // The vignette with blur: the photo darkened and blurred at radius 12
    // (blur 20 on a 6000-pixel-wide photo), blended in through the mask.
    // libvips: vips_gaussblur at sigma 12 (its default mask) and
    // vips_ifthenelse blending the blur and the photo through a mask of the
    // same size.
    const VipsRef photo = VipsPhoto(Picture());
    VipsRef maskBand;
    VipsCheck(vips_extract_band(photo, maskBand.out(), 1, nullptr), "extract_band");
    const VipsRef mask = VipsMaterialize(maskBand);
    TBitmap32 bmp;
    const auto fresh = [&] {
        bmp = Picture();
        bmp.Bits();
    };
    Compare("vignette with blur 20 (GenerateVignette)", Task(fresh, [&] {
        TVignetteSettings s = BlurredVignette();
        const TBitmap32 mask = LoadVignetteMask(ProgramDir, s.GetMaskFormNum());
        GenerateVignette(bmp, s, mask);
    }), "vips_gaussblur sigma 12 + vips_ifthenelse blend through a mask", VipsWork([&](VipsImage** out) {
        VipsRef blurred;
        if (vips_gaussblur(photo, blurred.out(), 12.0, nullptr))
            return -1;
        return vips_ifthenelse(mask, blurred, photo, out, "blend", TRUE, nullptr);
    }), 2.0, kVipsThreads, 3);
    return 0;
}
