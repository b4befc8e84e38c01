// The resize command's work on a 24 MP photo: halving it (ResizePicture,
// what the command calls) with the cubic kernel and with the draft filter,
// and the Lanczos 3 kernel the batch resize uses (ResizeBitmap32), each
// against libvips in this process with the same kernel: vips_resize with
// the cubic and Lanczos 3 kernels, vips_shrink for the draft box. One thread
// against one thread, then all cores against all cores.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/VipsReference.h"

#include <memory>

#include "corrections/resize/ResizeOps.h"
#include "platform/gr32/ResampleKernels.h"
#include "platform/gr32/Resamplers.h"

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
    PinOneThread();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const TBitmap32& src = Picture();
    const VipsRef in = VipsPhoto(src);  // a JPEG photo: three bands
    TBitmap32 picture;
    // The command works in place: each run starts from a copy (not timed).
    auto command = [&](int filter) {
        return Task([&] { picture = src; }, [&picture, filter] {
            ResizePicture(picture, kWidth / 2, kHeight / 2, filter);
        });
    };
    auto vipsResize = [&](VipsKernel kernel) {
        return VipsWork([&in, kernel](VipsImage** out) { return vips_resize(in, out, 0.5, "kernel", kernel, nullptr); });
    };
    Compare("resize to half, cubic", command(rfCubic), "vips_resize kernel cubic", vipsResize(VIPS_KERNEL_CUBIC), 1.0,
            kVipsThreads);
    Compare("resize to half, draft (box)", command(rfDraft), "vips_shrink 2 x 2",
            VipsWork([&](VipsImage** out) { return vips_shrink(in, out, 2.0, 2.0, nullptr); }), kNoTarget,
            kVipsThreads);
    TBitmap32 half;
    const TKernelResampler lanczos(std::make_shared<TLanczos3Kernel>());
    Compare("resize to half, Lanczos 3", [&] { ResizeBitmap32(src, half, kWidth / 2, kHeight / 2, lanczos); },
            "vips_resize kernel lanczos3", vipsResize(VIPS_KERNEL_LANCZOS3), 1.0, kVipsThreads);
    return 0;
}
