// The collage's layer turn on a 24 MP photo: FreeRotateLayer by 17 degrees
// (the bitmap grown to the turned box, the corners made transparent, the
// edge faded), against vips rotating the same picture by 17 degrees with
// bilinear interpolation on one thread, minus vips's own read and write of
// the picture. Prints the ratio; without vips the comparison is skipped.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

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
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;

    bool compared = false;
    if (const VipsPicture vips = PrepareVipsPicture()) {
        RegisterToolRuns("vips_rotate_17_bilinear", vips.Copy(),
                         vips.in + "rotate '" + vips.v + "' '" + Files().File("o_rotate.v") +
                             "' 17 --interpolate bilinear",
                         5);
        compared = true;
    }

    return RunAndPrintToolRatio(compared, "BM_CollageFreeRotate17", "vips_rotate_17_bilinear",
                                "layer turn 17 degrees / (vips rotate 17 bilinear, one thread - copy)");
}
