// The resize command's work on a 24 MP photo: halving it with the cubic
// kernel (ResizePicture, what the command calls), against vips resize with
// the cubic kernel on one thread, minus vips's own read and write of the
// same picture. Prints the ratio; without vips the comparison is skipped.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "corrections/resize/ResizeOps.h"

namespace {

using namespace benchsupport;

void BM_ResizeHalfCubic(benchmark::State& state)
{
    const TBitmap32& src = Picture();
    TBitmap32 picture;
    for (auto _ : state) {
        state.PauseTiming();
        picture = src;  // the command resizes the picture in place
        state.ResumeTiming();
        ResizePicture(picture, kWidth / 2, kHeight / 2, rfCubic);
        benchmark::DoNotOptimize(picture.Bits());
    }
}

}  // namespace

BENCHMARK(BM_ResizeHalfCubic)->MinTime(3.0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;

    bool compared = false;
    if (const VipsPicture vips = PrepareVipsPicture()) {
        RegisterToolRuns("vips_resize_cubic", vips.Copy(),
                         vips.in + "resize '" + vips.v + "' '" + Files().File("o_half.v") + "' 0.5 --kernel cubic", 5);
        compared = true;
    }

    return RunAndPrintToolRatio(compared, "BM_ResizeHalfCubic", "vips_resize_cubic",
                       "resize half cubic / (vips resize cubic, one thread - copy)");
}
