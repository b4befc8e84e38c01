// The projective warp of the 3D composition on a 24 MP picture (preset 5),
// against ImageMagick's perspective distortion (called in this process) of
// the same picture onto the same corners with the point filter; one thread
// against one thread, then all cores against all cores.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/MagickReference.h"

#include <optional>

#include "compositions/compos3d/Compos3dOps.h"
#include "platform/parallel/ParallelFor.h"

#include <cstdio>
#include <string>

namespace {

using namespace benchsupport;

TQuadCorners Corners()
{
    TQuadCorners c;
    PerspectivePresetCorners(5, kWidth, kHeight, c);
    return c;
}

void Warp(benchmark::State& state, int threads)
{
    qv::SetParallelThreadCount(threads);
    TBitmap32 src = Picture();
    src.SetDrawMode(TDrawMode::dmBlend);
    MakeBorderTransparent(src);
    const TQuadCorners corners = Corners();
    for (auto _ : state) {
        TBitmap32 dst(kWidth, kHeight);
        dst.Clear(0x00FFFFFFu);
        ProjectiveWarp(src, dst, corners);
        benchmark::DoNotOptimize(dst.Bits());
    }
    qv::SetParallelThreadCount(0);
}

void BM_ProjectiveWarp1(benchmark::State& state) { Warp(state, 1); }
void BM_ProjectiveWarp(benchmark::State& state) { Warp(state, 0); }

}  // namespace

BENCHMARK(BM_ProjectiveWarp1)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectiveWarp)->MinTime(2.0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    PinOneThread();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    TBitmap32 src = Picture();
    src.SetDrawMode(TDrawMode::dmBlend);
    MakeBorderTransparent(src);
    const TQuadCorners c = Corners();
    const double w = kWidth, h = kHeight;
    const double points[16] = {0, 0, c[0].x(), c[0].y(), w, 0, c[1].x(), c[1].y(),
                               w, h, c[2].x(), c[2].y(), 0, h, c[3].x(), c[3].y()};
    std::optional<MagickPicture> magick;
    // Our side makes its output picture as the command does; ImageMagick's
    // distortion makes its own.
    Compare("projective warp, preset 5 (ProjectiveWarp)", [&] {
        TBitmap32 dst(kWidth, kHeight);
        dst.Clear(0x00FFFFFFu);
        ProjectiveWarp(src, dst, c);
        benchmark::DoNotOptimize(dst.Bits());
    }, "ImageMagick MagickDistortImage perspective, point filter",
            Task([&] { magick.emplace(Picture(), false); }, [&] { MagickDistortPerspective(*magick, points); }),
            kNoTarget, kMagickThreads, 3);
    return 0;
}
