// The fade command's pass on a 24 MP picture, against Qt's own painter laying
// one picture over another at the same strength.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/Compare.h"

#include "corrections/fade/FadeOps.h"

#include <QImage>
#include <QPainter>

#include <cstdio>

namespace {

using namespace benchsupport;

// Built on the first call and kept for the process, so later calls cost only a reference.
const TBitmap32& Previous()
{
    static const TBitmap32 previous = [] {
        TBitmap32 b = Picture();
        for (int y = 0; y < b.Height(); ++y) {
            TColor32* row = b.ScanLine(y);
            // The XOR inverts the three low bytes and leaves the top one alone: 0xFF102030 becomes
            // 0xFFEFDFCF.
            for (int x = 0; x < b.Width(); ++x)
                row[x] ^= 0x00FFFFFFu;
        }
        return b;
    }();
    return previous;
}

void Ours(TBitmap32& current) { FadeTowards(current, Previous()); }

// Paints in place, so runs accumulate: on opaque pixels a channel at 0 under 255 goes to about
// 127, then about 191.
void Reference(QImage& current, const QImage& previous)
{
    QPainter painter(&current);
    painter.setOpacity(127.0 / 255.0);
    painter.drawImage(0, 0, previous);
}

void BM_Fade(benchmark::State& state)
{
    TBitmap32 current = Picture();
    for (auto _ : state) {
        Ours(current);
        benchmark::DoNotOptimize(current.Bits());
    }
}
BENCHMARK(BM_Fade)->Unit(benchmark::kMillisecond);

void BM_FadeQPainterReference(benchmark::State& state)
{
    // The deep copy gives the painter pixels of its own, so the shared picture stays unchanged for
    // later users.
    QImage current = Picture().ToQImage().copy();
    const QImage previous = Previous().ToQImage().copy();
    for (auto _ : state) {
        Reference(current, previous);
        benchmark::DoNotOptimize(current.bits());
    }
}
BENCHMARK(BM_FadeQPainterReference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    PinOneThread();
    Picture();
    // Ours() calls Previous() inside the timed loop; without this call the first timed pass could
    // also pay for building the inverted picture.
    Previous();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // Both sides start again from the unfaded picture, not from what the benchmarks left.
    TBitmap32 current = Picture();
    QImage qCurrent = Picture().ToQImage().copy();
    const QImage qPrevious = Previous().ToQImage().copy();
    // Qt's painter has no threads of its own: one thread against one.
    Compare("fade (FadeTowards)", [&] { Ours(current); }, "QPainter: the picture over it at opacity 127/255",
            [&] { Reference(qCurrent, qPrevious); }, kNoTarget);
    return 0;
}
