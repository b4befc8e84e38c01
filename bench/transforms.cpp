// Free rotation and resizing of a 24 MP picture, with vips (one thread) on
// the same picture for comparison when it is installed.
#include "platform/parallel/ParallelFor.h"
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include "platform/gr32/AffineTransform.h"
#include "platform/gr32/QuarterTurns.h"
#include "platform/gr32/Resamplers.h"

#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <string>
#include <unistd.h>

namespace {

using namespace benchsupport;

// ---- our routines ---------------------------------------------------------

// Turns the picture clockwise by `degrees` onto a white canvas of the turned
// size, the way the editor's free rotation does.
void RotateOnto(const TBitmap32& src, TBitmap32& dst, double degrees, const TCustomResampler& resampler)
{
    const double r = degrees * std::numbers::pi / 180.0;
    const double w = src.Width(), h = src.Height();
    const double nw = std::fabs(w * std::cos(r)) + std::fabs(h * std::sin(r));
    const double nh = std::fabs(w * std::sin(r)) + std::fabs(h * std::cos(r));
    TAffineTransformation t;
    t.Translate(-w / 2, -h / 2);
    t.Rotate(-degrees);
    t.Translate(nw / 2, nh / 2);
    dst.SetSizeUninitialized(int(std::nearbyint(nw)), int(std::nearbyint(nh)));
    dst.Clear(clWhite32);
    Transform(dst, src, t, resampler);
}

std::shared_ptr<TCustomResampler> MakeResampler(int kind)
{
    switch (kind) {
    case 0:
        return std::make_shared<TNearestResampler>();
    case 1:
        return std::make_shared<TDraftResampler>();
    case 2:
        return std::make_shared<TKernelResampler>(std::make_shared<TCubicKernel>());
    default:
        return std::make_shared<TKernelResampler>(std::make_shared<TSplineKernel>());
    }
}

const char* KindName(int kind)
{
    static const char* names[] = {"nearest", "draft", "cubic", "spline"};
    return names[kind];
}

void BM_FreeRotation(benchmark::State& state)
{
    const TBitmap32& src = Picture();
    const auto resampler = MakeResampler(int(state.range(0)));
    TBitmap32 dst;
    for (auto _ : state) {
        RotateOnto(src, dst, 10, *resampler);
        benchmark::DoNotOptimize(dst.Bits());
    }
    state.SetLabel(KindName(int(state.range(0))));
}

void BM_ResizeHalf(benchmark::State& state)
{
    const TBitmap32& src = Picture();
    const auto resampler = MakeResampler(int(state.range(0)));
    TBitmap32 dst;
    for (auto _ : state) {
        ResizeBitmap32(src, dst, kWidth / 2, kHeight / 2, *resampler);
        benchmark::DoNotOptimize(dst.Bits());
    }
    state.SetLabel(KindName(int(state.range(0))));
}

void BM_Rotate90(benchmark::State& state)
{
    TBitmap32 bmp = Picture();
    for (auto _ : state) {
        Rotate90(bmp);
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

} // namespace

BENCHMARK(BM_FreeRotation)->DenseRange(0, 3)->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeHalf)->DenseRange(0, 3)->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate90)->MinTime(3.0)->Unit(benchmark::kMillisecond);

// Our routines run for at least 3 s each so that the first touch of a new
// output picture (page faults) is spread over many runs.
int main(int argc, char** argv)
{
    // The references here run on one thread; so do the routines (bench_parallel
    // measures all cores).
    qv::SetParallelThreadCount(1);
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;

    const std::string vips = FindTool("vips");
    if (vips.empty()) {
        std::fprintf(stderr, "vips not found: comparison skipped\n");
    } else {
        setenv("VIPS_CONCURRENCY", "1", 1);
        const Workspace& w = Files();
        const std::string v = w.File("picture.v");
        const std::string prep = "'" + vips + "' copy '" + w.ppm + "' '" + v + "'";
        if (std::system(prep.c_str()) == 0) {
            const std::string in = "'" + vips + "' ";
            benchmark::RegisterBenchmark("vips_copy_baseline", RunCommand,
                                         in + "copy '" + v + "' '" + w.File("o1.v") + "'")
                ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("vips_rotate_default", RunCommand,
                                         in + "rotate '" + v + "' '" + w.File("o2.v") + "' 350")
                ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("vips_rotate_bicubic", RunCommand,
                                         in + "rotate '" + v + "' '" + w.File("o3.v") + "' 350 --interpolate bicubic")
                ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
        } else {
            std::fprintf(stderr, "vips could not prepare the picture: comparison skipped\n");
        }
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
