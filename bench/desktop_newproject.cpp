// The desktop calendar's fit: a 24 MP picture shrunk (linear filter) into a
// black 1920 x 1080 bitmap, one thread, against vips resizing the same
// picture from its own format to the screen's height (one thread, timed
// minus its plain copy).
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include "calendar/desktop/DesktopCalendar.h"
#include "platform/parallel/ParallelFor.h"

#include <cstdio>
#include <string>

namespace {

using namespace benchsupport;

constexpr int kScreenW = 1920, kScreenH = 1080;

void BM_DesktopFit(benchmark::State& state)
{
    const TBitmap32& picture = Picture();
    for (auto _ : state) {
        TBitmap32 d = MakeDesktopPicture(picture, kScreenW, kScreenH);
        benchmark::DoNotOptimize(d.Bits());
    }
}
BENCHMARK(BM_DesktopFit)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qv::SetParallelThreadCount(1);
    if (!StartBenchmarks(argc, argv))
        return 1;
    const VipsPicture vips = PrepareVipsPicture();
    if (vips) {
        const std::string scale = std::to_string(double(kScreenH) / kHeight);
        RegisterToolRuns("vips_resize", vips.Copy(),
                         vips.in + "resize '" + vips.v + "' '" + Files().File("o_resize.v") + "' " + scale, 5);
    }
    return RunAndPrintToolRatio(bool(vips), "BM_DesktopFit", "vips_resize",
                                "desktop fit: ours / (vips resize - vips copy), target at most 1.5");
}
