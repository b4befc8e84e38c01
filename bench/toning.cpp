// The toning blend on a 24 MP picture: the colour layer merged at full size
// as "Применить" and "Сохранить в файл..." do, and a general two-picture
// blend (overlay), against libvips's composite2 of the same two pictures in
// this process; one thread against one, then all cores against all cores.
#include <benchmark/benchmark.h>

#include "bench/support/VipsReference.h"

#include "bench/support/BenchPicture.h"

#include "corrections/toning/ToningOps.h"
#include "platform/imagesuite/LayerBlend.h"
#include "platform/parallel/ParallelFor.h"

#include <cstdio>
#include <string>

namespace {

using namespace benchsupport;

const TBitmap32& Top()
{
    static const TBitmap32 top = [] {
        TBitmap32 b = Picture();
        for (int y = 0; y < b.Height(); ++y) {
            TColor32* row = b.ScanLine(y);
            for (int x = 0; x < b.Width(); ++x)
                row[x] = (row[x] ^ 0x00FF8040u) | 0xFF000000u;
        }
        return b;
    }();
    return top;
}

void BlendTwo(benchmark::State& state, int threads)
{
    qv::SetParallelThreadCount(threads);
    TBitmap32 base = Picture();
    for (auto _ : state) {
        BlendLayer32(base, Top(), ielOverlay, 255);
        benchmark::DoNotOptimize(base.Bits());
    }
    qv::SetParallelThreadCount(0);
}

void BM_BlendOverlayOneThread(benchmark::State& state) { BlendTwo(state, 1); }
void BM_BlendOverlay(benchmark::State& state) { BlendTwo(state, 0); }

// The whole full-size toning run: saturation, contrast and the colour layer.
void BM_ToningFullSize(benchmark::State& state)
{
    const TToningSettings s{3373740, 20, ielSoftLight, 0, true, -40};
    for (auto _ : state) {
        TBitmap32 photo = Picture();
        ApplyToning(photo, s);
        benchmark::DoNotOptimize(photo.Bits());
    }
}

}  // namespace

BENCHMARK(BM_BlendOverlayOneThread)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlendOverlay)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToningFullSize)->MinTime(2.0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    PinOneThread();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const TBitmap32& top = Top();
    const VipsRef base = VipsWrap(Picture()), over = VipsWrap(top);
    TBitmap32 blended = Picture();
    Compare("overlay blend of two 24 MP pictures (BlendLayer32)", [&] { BlendLayer32(blended, top, ielOverlay, 255); },
            "vips_composite2 overlay", VipsWork([&](VipsImage** out) {
                return vips_composite2(base, over, out, VIPS_BLEND_MODE_OVERLAY, nullptr);
            }),
            kNoTarget, kVipsThreads);
    return 0;
}
