// The projective warp of the 3D composition on a 24 MP picture (preset 5,
// one thread and all threads), against ImageMagick's perspective distortion
// of the same picture onto the same corners with the point filter on one
// thread, timed minus its run that only reads and writes the picture.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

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
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    bool compared = false;
    const std::string convert = FindTool("convert-im6.q16");
    if (convert.empty()) {
        std::fprintf(stderr, "ImageMagick (convert-im6.q16) not found: comparison skipped\n");
    } else {
        const Workspace& w = Files();
        const TQuadCorners c = Corners();
        const double src[4][2] = {{0, 0}, {double(kWidth), 0}, {double(kWidth), double(kHeight)}, {0, double(kHeight)}};
        std::string points;
        for (int i = 0; i < 4; ++i) {
            char buf[128];
            std::snprintf(buf, sizeof buf, "%s%g,%g %g,%g", i ? " " : "", src[i][0], src[i][1], c[i].x(), c[i].y());
            points += buf;
        }
        const std::string in = "'" + convert + "' -limit thread 1 '" + w.ppm + "' ";
        RegisterToolRuns("im_distort_perspective", in + "'" + w.File("o_copy.ppm") + "'",
                         in + "-filter point -virtual-pixel transparent -distort Perspective '" + points + "' '" +
                             w.File("o_distort.ppm") + "'",
                         3);
        compared = true;
    }
    return RunAndPrintToolRatio(compared, "BM_ProjectiveWarp1", "im_distort_perspective",
                                "projective warp, one thread / (ImageMagick perspective distortion, point filter, "
                                "one thread - copy)");
}
