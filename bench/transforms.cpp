// Free rotation and resizing of a 24 MP picture: the rotate command's
// RotateFree against libvips in this process turning the same picture, one
// thread against one thread, then all cores against all cores.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/VipsReference.h"

#include "corrections/ops/GeometryOps.h"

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

void BM_RotateFree(benchmark::State& state)
{
    const TBitmap32& src = DocumentPicture();
    TBitmap32 bmp;
    for (auto _ : state) {
        state.PauseTiming();
        bmp = src;  // the command turns the picture in place
        state.ResumeTiming();
        RotateFree(bmp, 10, state.range(0) != 0);
        benchmark::DoNotOptimize(bmp.Bits());
    }
    state.SetLabel(state.range(0) ? "smooth (draft)" : "nearest");
}

} // namespace

BENCHMARK(BM_RotateFree)->Arg(0)->Arg(1)->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeRotation)->DenseRange(0, 3)->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResizeHalf)->DenseRange(0, 3)->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rotate90)->MinTime(3.0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    PinOneThread();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The rotate command (RotateFree: a copy turned onto a white canvas of
    // the turned size) against vips_similarity turning the same picture by
    // the same angle onto white, with the matching interpolation.
    const TBitmap32& src = Picture();
    const VipsRef in = VipsPhoto(src);  // a JPEG photo: three bands
    TBitmap32 bmp;
    auto command = [&](bool smooth) {
        return Task([&] { bmp = DocumentPicture(); }, [&bmp, smooth] { RotateFree(bmp, 10, smooth); });
    };
    auto vipsTurn = [&](const char* interpolator) {
        return VipsWork([&in, interpolator](VipsImage** out) {
            VipsInterpolate* interp = vips_interpolate_new(interpolator);
            VipsArrayDouble* white = vips_array_double_newv(3, 255.0, 255.0, 255.0);
            const int rc = vips_similarity(in, out, "angle", 10.0, "interpolate", interp, "background", white, nullptr);
            vips_area_unref(VIPS_AREA(white));
            g_object_unref(interp);
            return rc;
        });
    };
    Compare("rotate 10 degrees, smooth (RotateFree)", command(true), "vips_similarity bilinear", vipsTurn("bilinear"),
            1.0, kVipsThreads);
    Compare("rotate 10 degrees, nearest (RotateFree)", command(false), "vips_similarity nearest", vipsTurn("nearest"),
            1.0, kVipsThreads);
    // The draft turn must not cost more than the cubic one of the same size.
    const auto cubic = MakeResampler(2);
    TBitmap32 turned;
    Compare("rotate 10 degrees, draft bilinear (RotateFree)", command(true), "our cubic turn of the same picture",
            [&] { RotateOnto(src, turned, 10, *cubic); }, 1.0);
    // The photo itself each time (the picture left by the commands above is
    // the larger canvas of a free turn).
    Compare("rotate 90 degrees", Task([&] { bmp = src; }, [&bmp] { Rotate90(bmp); }), "vips_rot 90",
            VipsWork([&in](VipsImage** out) { return vips_rot(in, out, VIPS_ANGLE_D90, nullptr); }), kNoTarget,
            kVipsThreads);
    return 0;
}
