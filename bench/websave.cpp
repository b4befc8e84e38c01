// Save for the web on a 24 MP photo: one optimisation pass to 1920 px with
// medium sharpening at quality 80 (StartWebOptimize, what the window's
// timer calls; the resize is redone each time, as after a size change),
// against vips on one thread: resize with the nearest kernel, sharpen and
// save as JPEG at Q 80, minus vips's runs that only copy the same files.
// The size-target search of the same pass is timed too (at most eight
// encodings of the resized picture).
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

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
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    bool compared = false;
    if (const VipsPicture vips = PrepareVipsPicture()) {
        const Workspace& w = Files();
        const std::string sized = w.File("sized.v"), sharp = w.File("sharp.v");
        const std::string resize = vips.in + "resize '" + vips.v + "' '" + sized + "' 0.32 --kernel nearest";
        const std::string sharpen = vips.in + "sharpen '" + sized + "' '" + sharp + "'";
        if (std::system((resize + " && " + sharpen).c_str()) == 0) {
            // The copies read and write what the three steps read and write.
            const std::string copies = vips.in + "copy '" + sized + "' '" + w.File("c1.v") + "' && " + vips.in +
                                       "copy '" + sharp + "' '" + w.File("c2.v") + "' && " + vips.in + "copy '" +
                                       sharp + "' '" + w.File("c3.v") + "'";
            RegisterToolRuns("vips_web_pass", copies,
                             resize + " && " + sharpen + " && " + vips.in + "jpegsave '" + sharp + "' '" +
                                 w.File("web.jpg") + "' --Q 80",
                             5);
            compared = true;
        } else {
            std::fprintf(stderr, "vips could not resize the picture: comparison skipped\n");
        }
    }
    return RunAndPrintToolRatio(compared, "BM_WebOptimizePass", "vips_web_pass",
                                "save-for-web pass / (vips resize nearest + sharpen + jpegsave, one thread - copies)");
}
