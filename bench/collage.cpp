// The collage's layer turn on a 24 MP photo: FreeRotateLayer by 17 degrees
// (the bitmap grown to the turned box, the corners made transparent, the
// edge faded), against libvips in this process rotating the same picture by
// 17 degrees with bilinear interpolation; one thread against one, then all
// cores against all cores.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/VipsReference.h"

#include <cstdio>
#include <string>

#include "compositions/collage/CollageOps.h"

namespace {

using namespace benchsupport;

void BM_CollageFreeRotate17(benchmark::State& state)
{
    const TBitmap32& src = Picture();
    TCollageLayer layer;
    for (auto _ : state) {
        state.PauseTiming();
        layer.Bitmap = src;  // the turn works on the layer's own bitmap
        layer.Bitmap.SetDrawMode(TDrawMode::dmBlend);
        layer.Bitmap.MakeUnique();
        layer.Location = {0, 0, double(kWidth), double(kHeight)};
        state.ResumeTiming();
        FreeRotateLayer(layer, 17);
        benchmark::DoNotOptimize(layer.Bitmap.Bits());
    }
}

}  // namespace

BENCHMARK(BM_CollageFreeRotate17)->MinTime(3.0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    PinOneThread();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const TBitmap32& src = Picture();
    const VipsRef in = VipsWrap(src);
    TCollageLayer layer;
    Compare("collage layer turn 17 degrees (FreeRotateLayer)", Task([&] {
        layer.Bitmap = src;  // the turn works on the layer's own bitmap
        layer.Bitmap.SetDrawMode(TDrawMode::dmBlend);
        layer.Bitmap.MakeUnique();
        layer.Location = {0, 0, double(kWidth), double(kHeight)};
    }, [&] { FreeRotateLayer(layer, 17); }), "vips_rotate 17 bilinear", VipsWork([&](VipsImage** out) {
        VipsInterpolate* bilinear = vips_interpolate_new("bilinear");
        const int rc = vips_rotate(in, out, 17.0, "interpolate", bilinear, nullptr);
        g_object_unref(bilinear);
        return rc;
    }), 1.0, kVipsThreads);
    return 0;
}
