// The background commands' work on a 24 MP page: a square background scaled
// to cover a 6000 x 4000 page and its middle cut out (FitBackground, what
// BackFromFile and the catalogue call once the file is read), against vips
// resize with the linear kernel on one thread to the same cover size, minus
// vips's own read and write of the picture; and the 24 gradient fills
// (GradFull) against ImageMagick's linear and radial gradients on one
// thread, minus its run that makes and writes a blank page of the same size.
// Prints both ratios; a missing tool skips its comparison.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "compositions/backgrounds/BackgroundOps.h"

namespace {

using namespace benchsupport;

constexpr int kSide = 3000;  // the square background; its cover is 6000 x 6000

const TBitmap32& SquareBackground()
{
    static const TBitmap32 back = [] {
        TBitmap32 b(kSide, kSide);
        Picture().DrawTo(b, 0, 0, QRect(1000, 500, kSide, kSide));
        return b;
    }();
    return back;
}

void BM_BackgroundCover(benchmark::State& state)
{
    const TBitmap32& back = SquareBackground();
    TBitmap32 page(kWidth, kHeight);
    for (auto _ : state) {
        FitBackground(back, page, {false, 255});
        benchmark::DoNotOptimize(page.Bits());
    }
}

void BM_GradFull24(benchmark::State& state)
{
    TBitmap32 page(kWidth, kHeight);
    for (auto _ : state) {
        for (int i = 0; i < kGradientListCount; ++i) {
            GradFull(page, TGradientKind::Calendar, i, Color32(20, 40, 200), Color32(250, 230, 10));
            benchmark::DoNotOptimize(page.Bits());
        }
    }
}

}  // namespace

BENCHMARK(BM_BackgroundCover)->MinTime(2.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GradFull24)->MinTime(2.0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    const Workspace& w = Files();

    bool vipsCompared = false;
    const std::string vips = OneThreadVips();
    if (!vips.empty()) {
        const std::string square = w.File("square.ppm"), v = w.File("square.v");
        const std::string in = "'" + vips + "' ";
        if (WritePpm(SquareBackground(), square) &&
            std::system((in + "copy '" + square + "' '" + v + "'").c_str()) == 0) {
            RegisterToolRuns("vips_resize_linear", in + "copy '" + v + "' '" + w.File("o_copy.v") + "'",
                             in + "resize '" + v + "' '" + w.File("o_cover.v") + "' 2 --kernel linear", 3);
            vipsCompared = true;
        } else {
            std::fprintf(stderr, "vips could not prepare the picture: comparison skipped\n");
        }
    }

    bool imCompared = false;
    const std::string convert = FindTool("convert-im6.q16");
    if (convert.empty()) {
        std::fprintf(stderr, "ImageMagick (convert-im6.q16) not found: comparison skipped\n");
    } else {
        const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
        const std::string run = "'" + convert + "' -limit thread 1 -size " + size + " ";
        const std::string out = " '" + w.File("o_gradient.ppm") + "'";
        RegisterCommand("im_blank", run + "xc:'#1428C8'" + out, 3);
        RegisterCommand("im_linear", run + "gradient:'#1428C8-#FAE60A'" + out, 3);
        RegisterCommand("im_radial", run + "radial-gradient:'#1428C8-#FAE60A'" + out, 3);
        imCompared = true;
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (vipsCompared)
        PrintToolRatio(reporter, "BM_BackgroundCover", "vips_resize_linear",
                       "background cover / (vips resize linear, one thread - copy)");
    if (imCompared) {
        const double blank = reporter.seconds["im_blank"];
        const double theirs = (reporter.seconds["im_linear"] - blank + reporter.seconds["im_radial"] - blank) / 2;
        const double mine = reporter.seconds["BM_GradFull24"] / kGradientListCount;
        if (mine > 0 && theirs > 0)
            std::printf("gradient fill / (ImageMagick gradient, one thread - blank page): %.2f\n", mine / theirs);
    }
    benchmark::Shutdown();
    return 0;
}
