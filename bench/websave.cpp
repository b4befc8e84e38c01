// Save for the web on a 24 MP photo: one optimisation pass to 1920 px with
// medium sharpening at quality 80 (StartWebOptimize, what the window's
// timer calls; the resize is redone each time, as after a size change),
// against libvips in this process: resize with the nearest kernel, sharpen
// and JPEG at Q 80 into memory; one thread against one, then all cores.
// The size-target search of the same pass is timed too (at most eight
// encodings of the resized picture).
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/VipsReference.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "output/web/WebOptimize.h"

namespace {

using namespace benchsupport;

TWebPassSettings PassSettings()
{
    TWebPassSettings s;
    s.PxWidth = 1920;
    s.PxHeight = 1280;
    s.Percent = 32;
    s.Sharp = TSharp::shMiddle;
    s.Manual = true;
    s.Quality = 80;
    return s;
}

void BM_WebOptimizePass(benchmark::State& state)
{
    const TBitmap32& picture = Picture();
    for (auto _ : state) {
        TWebPassState pass;
        TSizedElManager cache;
        const TWebPassResult r = StartWebOptimize(picture, PassSettings(), pass, cache);
        if (!r.Ok) {
            state.SkipWithError("the pass failed");
            return;
        }
        benchmark::DoNotOptimize(r.Jpeg.data());
    }
}

void BM_WebSizeTargetSearch(benchmark::State& state)
{
    const TBitmap32& picture = Picture();
    TWebPassSettings s = PassSettings();
    s.Manual = false;
    s.TargetKb = 300;
    TWebPassState pass;
    for (auto _ : state) {
        TSizedElManager cache;  // nothing measured yet: the full search
        const TWebPassResult r = StartWebOptimize(picture, s, pass, cache);
        benchmark::DoNotOptimize(r.Jpeg.data());
        state.counters["encodings"] = r.Measures + 1;
    }
}

}  // namespace

BENCHMARK(BM_WebOptimizePass)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WebSizeTargetSearch)->MinTime(2.0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    PinOneThread();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // libvips in this process: resize with the nearest kernel, sharpen and
    // JPEG Q 80 into memory.
    const TBitmap32& picture = Picture();
    const VipsRef in = VipsWrap(picture);
    VipsRef rgb;
    VipsCheck(vips_extract_band(in, rgb.out(), 0, "n", 3, nullptr), "bands");
    Compare("save-for-web pass to 1920 px, Q 80 (StartWebOptimize)", [&] {
        TWebPassState pass;
        TSizedElManager cache;
        StartWebOptimize(picture, PassSettings(), pass, cache);
    }, "vips_resize nearest + vips_sharpen + vips_jpegsave_buffer Q 80", [&] {
        VipsRef sized, sharp;
        VipsCheck(vips_resize(rgb, sized.out(), 0.32, "kernel", VIPS_KERNEL_NEAREST, nullptr), "resize");
        VipsCheck(vips_sharpen(sized, sharp.out(), nullptr), "sharpen");
        void* buffer = nullptr;
        size_t length = 0;
        VipsCheck(vips_jpegsave_buffer(sharp, &buffer, &length, "Q", 80, nullptr), "jpegsave");
        g_free(buffer);
    }, kNoTarget, kVipsThreads);
    return 0;
}
