// The pixel routines on one thread and on every core, 24 MP, with the
// ratios printed at the end: hue/saturation/lightness against a memcpy of
// the picture (one thread), and the speed-up of all cores over one thread
// for brightness/contrast, hue/saturation/lightness, free rotation and the
// half-size resize. Each routine is the function its command calls.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "bench/support/BenchPicture.h"
#include "corrections/ops/GeometryOps.h"
#include "corrections/ops/ToneOps.h"
#include "effects/filters/HueSatLight.h"
#include "platform/gr32/Resamplers.h"
#include "platform/parallel/ParallelFor.h"

namespace {

std::map<std::string, double> g_seconds;

// Times body() per iteration (setup() untimed) and keeps the mean under name.
template <typename Setup, typename Body>
void Timed(benchmark::State& state, const std::string& name, Setup setup, Body body)
{
    const int threads = int(state.range(0));
    qv::SetParallelThreadCount(threads);
    double total = 0;
    long count = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setup();
        state.ResumeTiming();
        const auto t0 = std::chrono::steady_clock::now();
        body();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        ++count;
    }
    state.counters["threads"] = qv::ParallelThreadCount();
    if (count)
        g_seconds[name + (threads == 1 ? "@1" : "@all")] = total / double(count);
    qv::SetParallelThreadCount(1);
}

void BM_Memcpy(benchmark::State& state)
{
    const TBitmap32& src = benchsupport::Picture();
    TBitmap32 dst;
    dst.SetSizeUninitialized(src.Width(), src.Height());
    TColor32* d = dst.Bits();
    Timed(state, "memcpy", [] {}, [&] {
        std::memcpy(d, src.ConstBits(), src.ByteSize());
        benchmark::ClobberMemory();
    });
}

void BM_BrightnessContrast(benchmark::State& state)
{
    TBitmap32 work = benchsupport::Picture();
    work.MakeUnique();
    Timed(state, "brightness/contrast", [] {}, [&] { ApplyBrightnessContrast(work, {15, 20}); });
}

void BM_HueSatLight(benchmark::State& state)
{
    const TBitmap32& src = benchsupport::Picture();
    TBitmap32 dst;
    dst.SetSizeUninitialized(src.Width(), src.Height());
    dst.Bits();
    Timed(state, "hue/saturation/lightness", [] {}, [&] { ApplyHueSatLight(src, dst, {30, 40, -10}); });
}

void BM_RotateFree(benchmark::State& state)
{
    TBitmap32 work;
    Timed(state, "free rotation (smooth)", [&] { work = benchsupport::Picture(); },
          [&] { RotateFree(work, 7, true); });
}

void BM_ResizeHalf(benchmark::State& state)
{
    const TBitmap32& src = benchsupport::Picture();
    TBitmap32 dst;
    Timed(state, "half-size resize", [] {}, [&] {
        ResizeBitmap32(src, dst, src.Width() / 2, src.Height() / 2, TDraftResampler());
    });
}

const int kAll = int(std::max(1u, std::thread::hardware_concurrency()));

BENCHMARK(BM_Memcpy)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_BrightnessContrast)->Arg(1)->Arg(kAll)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_HueSatLight)->Arg(1)->Arg(kAll)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RotateFree)->Arg(1)->Arg(kAll)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_ResizeHalf)->Arg(1)->Arg(kAll)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    benchsupport::Picture();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    std::printf("\nRatios, 24 MP (all cores = %d threads):\n", kAll);
    if (g_seconds.count("hue/saturation/lightness@1") && g_seconds.count("memcpy@1"))
        std::printf("%-44s %6.2fx   (target <= 10)\n", "hue/saturation/lightness, 1 thread / memcpy",
                    g_seconds["hue/saturation/lightness@1"] / g_seconds["memcpy@1"]);
    for (const char* name : {"brightness/contrast", "hue/saturation/lightness", "free rotation (smooth)",
                             "half-size resize"}) {
        const std::string one = std::string(name) + "@1", all = std::string(name) + "@all";
        if (g_seconds.count(one) && g_seconds.count(all) && g_seconds[all] > 0)
            std::printf("%-44s %6.2fx   (target >= 3 with 4 free cores)\n",
                        (std::string(name) + ": 1 thread / all cores").c_str(), g_seconds[one] / g_seconds[all]);
    }
    return 0;
}
