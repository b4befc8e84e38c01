// Edit-panel passes and the sharpen commands on a 24 MP picture, against
// memcpy of the picture (the tone tables) and libvips in this process (the
// same arithmetic: vips_linear, vips_conv with the same kernel), one thread
// against one thread, then all cores against all cores.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/VipsReference.h"

#include "corrections/filters/FilterOps.h"
#include "effects/filters/Convolve.h"

#include "corrections/ops/GeometryOps.h"
#include "corrections/ops/ToneOps.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace benchsupport;

// ---- our routines ---------------------------------------------------------

// Each preview is a copy of the base picture followed by the pass.
void BM_BrightnessContrast(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    for (auto _ : state) {
        ApplyBrightnessContrast(bmp, {30, 60});
        benchmark::DoNotOptimize(bmp.Bits());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void BM_ColorBalance(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    for (auto _ : state) {
        ApplyColorBalance(bmp, {20, -10, 5});
        benchmark::DoNotOptimize(bmp.Bits());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}

void BM_PreviewCopyAndBalance(benchmark::State& state)
{
    const TBitmap32& base = Picture();
    TBitmap32 bmp = base;
    for (auto _ : state) {
        bmp = base;
        ApplyColorBalance(bmp, {20, -10, 5});
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

void BM_RotateFree(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        TBitmap32 bmp = Picture();
        state.ResumeTiming();
        RotateFree(bmp, 10, state.range(0) != 0);
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

}  // namespace

BENCHMARK(BM_BrightnessContrast)->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColorBalance)->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewCopyAndBalance)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RotateFree)->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    PinOneThread();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const TBitmap32& source = Picture();
    const VipsRef in = VipsPhoto(source);  // a JPEG photo: three bands
    TBitmap32 bmp = source;
    bmp.MakeUnique();
    // The tone passes map every byte through a table: their yardstick is a
    // plain copy of the picture's bytes.
    const Work copy = MemcpyOfPicture(source.ByteSize());
    Compare("brightness and contrast", [&] { ApplyBrightnessContrast(bmp, {30, 60}); }, "memcpy of the picture", copy,
            2.0);
    Compare("colour balance", [&] { ApplyColorBalance(bmp, {20, -10, 5}); }, "memcpy of the picture", copy,
            kNoTarget);
    Compare("brightness and contrast", [&] { ApplyBrightnessContrast(bmp, {30, 60}); }, "vips_linear, uchar out",
            VipsWork([&in](VipsImage** out) {
                const double a[] = {1.1, 1.2, 0.9}, b[] = {5, -3, 10};
                return vips_linear(in, out, a, b, 3, "uchar", TRUE, nullptr);
            }),
            kNoTarget, kVipsThreads);

    // The sharpen commands against vips_conv with the same 3 x 3 kernel
    // (integer arithmetic): "Резкость" and the strong one are
    // SharpenBitmap24 at 3 and 5 (the pixel times A less B times the sum of
    // the pixel and its four neighbours, B = (A - 1) / 5), the unsharp mask
    // SharpenBitmap32 at its default 3 (the pixel plus 3 times its
    // difference to the 1 2 1 blur).
    auto conv = [&](std::vector<double> kernel, double scale) {
        return VipsWork([&in, kernel, scale](VipsImage** out) {
            VipsImage* mask = vips_image_new_matrix_from_array(3, 3, kernel.data(), 9);
            vips_image_set_double(mask, "scale", scale);
            const int rc = vips_conv(in, out, mask, "precision", VIPS_PRECISION_INTEGER, nullptr);
            g_object_unref(mask);
            return rc;
        });
    };
    for (const int a : {3, 5}) {
        // Times 5: centre 5A - (A - 1), the four neighbours -(A - 1), over 5.
        const double b = a - 1, c = 5.0 * a - b;
        Compare("sharpen " + std::to_string(a) + " (SharpenBitmap24)", [&bmp, a] { SharpenBitmap24(bmp, a); },
                "vips_conv, the same 3 x 3 kernel", conv({0, -b, 0, -b, c, -b, 0, -b, 0}, 5), 1.5, kVipsThreads);
    }
    {
        const double a = 3;
        Compare("unsharp mask 3 (SharpenBitmap32)", [&bmp] { SharpenBitmap32(&bmp, &bmp, 0, 3.0f); },
                "vips_conv, the same 3 x 3 kernel",
                conv({-a, -2 * a, -a, -2 * a, 16 + 12 * a, -2 * a, -a, -2 * a, -a}, 16), 1.5, kVipsThreads);
    }
    return 0;
}
