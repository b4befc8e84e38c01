// The pixel routines on one thread and on every usable core, 24 MP, each the
// function its command calls: hue/saturation/lightness against a memcpy of
// the picture on one thread (target 10x), and the speed-up of all cores over
// one thread for brightness/contrast, hue/saturation/lightness, free
// rotation and the half-size resize. A speed-up of at least 3 is the target
// (with 4 free cores): the row's ratio is the all-cores time over the
// one-thread time, so its target is at most 1/3.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/BenchPicture.h"
#include "bench/support/Compare.h"
#include "corrections/ops/GeometryOps.h"
#include "corrections/ops/ToneOps.h"
#include "effects/filters/HueSatLight.h"
#include "platform/gr32/Resamplers.h"
#include "platform/parallel/ParallelFor.h"

namespace {

using namespace benchsupport;

// A routine: `setup` (untimed) before every run of `body`.
struct Routine {
    std::string name;
    Work setup;
    Work body;
};

// Each routine's own pictures, kept from run to run.
TBitmap32 g_toned, g_hsl, g_turned, g_half;

Routine BrightnessContrast()
{
    return {"brightness/contrast (ApplyBrightnessContrast)", 
            [] {
                g_toned = Picture();
                g_toned.MakeUnique();
            },
            [] { ApplyBrightnessContrast(g_toned, {15, 20}); }};
}

Routine HueSatLight()
{
    return {"hue/saturation/lightness (ApplyHueSatLight)", [] { g_hsl.SetSizeUninitialized(kWidth, kHeight); },
            [] { ApplyHueSatLight(Picture(), g_hsl, {30, 40, -10}); }};
}

Routine Rotate()
{
    return {"free rotation 7 degrees, smooth (RotateFree)", [] { g_turned = DocumentPicture(); },
            [] { RotateFree(g_turned, 7, true); }};
}

Routine ResizeHalf()
{
    return {"half-size resize, draft (ResizeBitmap32)", [] {},
            [] { ResizeBitmap32(Picture(), g_half, kWidth / 2, kHeight / 2, TDraftResampler()); }};
}

void Run(benchmark::State& state, const Routine& routine)
{
    qv::SetParallelThreadCount(int(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        routine.setup();
        state.ResumeTiming();
        routine.body();
        benchmark::ClobberMemory();
    }
    state.counters["threads"] = qv::ParallelThreadCount();
    PinOneThread();
}

void BM_BrightnessContrast(benchmark::State& state) { Run(state, BrightnessContrast()); }
void BM_HueSatLight(benchmark::State& state) { Run(state, HueSatLight()); }
void BM_RotateFree(benchmark::State& state) { Run(state, Rotate()); }
void BM_ResizeHalf(benchmark::State& state) { Run(state, ResizeHalf()); }

const int kAll = AllCores();

BENCHMARK(BM_BrightnessContrast)->Arg(1)->Arg(kAll)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_HueSatLight)->Arg(1)->Arg(kAll)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RotateFree)->Arg(1)->Arg(kAll)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ResizeHalf)->Arg(1)->Arg(kAll)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

// The routine on `threads` threads, the count set before every run.
Task On(const Routine& routine, int threads)
{
    return Task(
        [routine, threads] {
            qv::SetParallelThreadCount(threads);
            routine.setup();
        },
        routine.body);
}

}  // namespace

int main(int argc, char** argv)
{
    Picture();
    PinOneThread();
    if (!StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const Routine hsl = HueSatLight();
    Compare(hsl.name, On(hsl, 1), "memcpy of the picture", MemcpyOfPicture(Picture().ByteSize()), 10.0);
    if (kAll < 2)
        return 0;
    for (const Routine& routine : {BrightnessContrast(), hsl, Rotate(), ResizeHalf()}) {
        const auto [all, one] = TimeAlternately(On(routine, kAll), On(routine, 1), 5);
        PrintResult(routine.name + ", all cores against one", kAll, all, "the same on 1 thread", one, 1.0 / 3);
    }
    PinOneThread();
    return 0;
}
