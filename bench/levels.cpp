// The levels and curves lookup pass and the histogram count on a 24 MP
// picture, against a plain copy of the same bytes (memcpy) in the same run,
// one thread against one thread (memcpy has no threads of its own). The
// histogram rows time what the dialogs count: the shown channel on opening,
// a further channel on first showing, and (printed only) all four, on the
// smooth synthetic picture, on the camera-like photo as decoded from its JPEG
// and on a grainy photo (neighbouring pixels about 7 levels apart in each
// channel, as high-ISO photos are): the grain is what makes counting slow.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/CameraPhoto.h"

#include "corrections/curves/CurvesOps.h"
#include "corrections/levels/GimpHistogram.h"
#include "corrections/levels/LevelsOps.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

using namespace benchsupport;

TLevels SomeLevels()
{
    TLevels l;
    l.low_input[0] = 12;
    l.high_input[0] = 240;
    l.gamma[0] = 1.4;
    l.low_input[2] = 5;
    return l;
}

void BM_LevelsApply(benchmark::State& state)
{
    const TBitmap32& source = Picture();
    TBitmap32 dest(source.Width(), source.Height());
    const TGimpLut lut = LevelsLut(SomeLevels());
    for (auto _ : state) {
        map_through_lut(lut, source, dest);
        benchmark::DoNotOptimize(dest.Bits());
    }
}
BENCHMARK(BM_LevelsApply)->Unit(benchmark::kMillisecond);

void BM_Histogram(benchmark::State& state)
{
    TGimpHistogram32 h;
    for (auto _ : state) {
        h.gimp_histogram_calculate(Picture(), 0);
        benchmark::DoNotOptimize(h.gimp_histogram_get_value(0, 7));
    }
}
BENCHMARK(BM_Histogram)->Unit(benchmark::kMillisecond);

// The count on the grainy photo, where the grain defeats the pairs of
// neighbouring levels least.
void BM_HistogramGrainy(benchmark::State& state)
{
    TGimpHistogram32 h;
    const int channel = int(state.range(0));
    const TBitmap32& photo = NoisyPhoto();  // made once, before the timing
    for (auto _ : state) {
        h.gimp_histogram_calculate(photo, channel);
        benchmark::DoNotOptimize(h.gimp_histogram_get_value(channel, 7));
    }
}
BENCHMARK(BM_HistogramGrainy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MemcpyReference(benchmark::State& state)
{
    const TBitmap32& source = Picture();
    TBitmap32 dest(source.Width(), source.Height());
    for (auto _ : state) {
        std::memcpy(dest.Bits(), source.Bits(), source.ByteSize());
        benchmark::DoNotOptimize(dest.Bits());
    }
}
BENCHMARK(BM_MemcpyReference)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    PinOneThread();
    const TBitmap32& source = Picture();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    TBitmap32 dest(source.Width(), source.Height());
    // The commands map through the tables they build from the settings.
    const TLevels levels = SomeLevels();
    TCurves curves;
    curves.points[0][8][0] = 128;
    curves.points[0][8][1] = 150;
    curves.curves_recalculate(0);
    TGimpHistogram32 histogram;
    // memcpy has no threads of its own: one thread against one thread.
    const Work copy = MemcpyOfPicture(source.ByteSize());
    Compare("levels lookup", [&] { map_through_lut(LevelsLut(levels), source, dest); }, "memcpy of the picture", copy,
            2.0, {}, 7);
    Compare("curves lookup", [&] { map_through_lut(CurvesLut(curves), source, dest); }, "memcpy of the picture", copy,
            2.0, {}, 7);
    // What opening the levels or curves dialog counts: the channel it shows.
    Compare("histogram count on opening (the shown channel)", [&] { histogram.gimp_histogram_calculate(source, 0); },
            "memcpy of the picture", copy, 1.0, {}, 7);
    // A further channel the first time the user shows it.
    Compare(
        "histogram count of a further channel on first showing (red)",
        Task([&] { histogram.gimp_histogram_calculate(source, 0); },
             [&] { benchmark::DoNotOptimize(histogram.gimp_histogram_get_value(1, 7)); }),
        "memcpy of the picture", copy, 1.0, {}, 7);
    // Every channel, as the automatic levels or a tour of the channels reads them.
    Compare(
        "histogram count, all four channels",
        [&] {
            histogram.gimp_histogram_calculate(source, 0);
            for (int c = 1; c <= 3; ++c)
                benchmark::DoNotOptimize(histogram.gimp_histogram_get_value(c, 7));
        },
        "memcpy of the picture", copy, kNoTarget, {}, 7);

    const TBitmap32& camera = CameraLikePhoto();
    const TBitmap32& noisy = NoisyPhoto();
    if (camera.Empty() || noisy.Empty()) {
        std::fprintf(stderr, "the photos could not be made\n");
        return 1;
    }
    char label[200];
    std::snprintf(label, sizeof label, "neighbours %.1f levels apart", MeanNeighbourDifference(camera));
    Compare(std::string("histogram count on opening, camera-like photo (") + label + ")",
            [&] { histogram.gimp_histogram_calculate(camera, 0); }, "memcpy of the picture", copy, 1.0, {}, 7);
    std::snprintf(label, sizeof label, "neighbours %.1f levels apart", MeanNeighbourDifference(noisy));
    Compare(std::string("histogram count on opening, grainy photo (") + label + ")",
            [&] { histogram.gimp_histogram_calculate(noisy, 0); }, "memcpy of the picture", copy, 1.0, {}, 7);
    Compare(
        std::string("histogram count of a further channel (red), grainy photo (") + label + ")",
        Task([&] { histogram.gimp_histogram_calculate(noisy, 0); },
             [&] { benchmark::DoNotOptimize(histogram.gimp_histogram_get_value(1, 7)); }),
        "memcpy of the picture", copy, 1.0, {}, 7);
    return 0;
}
