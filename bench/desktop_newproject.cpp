// The desktop calendar's fit: a 24 MP picture shrunk (linear filter) into a
// black 1920 x 1080 bitmap, against libvips in this process resizing the
// same picture to the screen's height; one thread against one, then all
// cores against all cores.
#include <benchmark/benchmark.h>

#include "bench/support/VipsReference.h"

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
    PinOneThread();
    if (!StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const VipsRef in = VipsWrap(Picture());
    const double scale = double(kScreenH) / kHeight;
    Compare("desktop fit 1920 x 1080 (MakeDesktopPicture)", [] { MakeDesktopPicture(Picture(), kScreenW, kScreenH); },
            "vips_resize to the screen's height", VipsWork([&](VipsImage** out) {
                return vips_resize(in, out, scale, nullptr);
            }),
            1.5, kVipsThreads);
    return 0;
}
