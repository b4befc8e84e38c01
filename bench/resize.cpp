// The resize command's work on a 24 MP photo: halving it with the cubic
// kernel (ResizePicture, what the command calls), against vips resize with
// the cubic kernel on one thread, minus vips's own read and write of the
// same picture. Prints the ratio; without vips the comparison is skipped.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "corrections/resize/ResizeOps.h"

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

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> seconds;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.iterations > 0 && r.run_type == Run::RT_Iteration) {
                const std::string name = r.benchmark_name();
                seconds[name.substr(0, name.find('/'))] = r.real_accumulated_time / double(r.iterations);
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

BENCHMARK(BM_ResizeHalfCubic)->MinTime(3.0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;

    bool compared = false;
    const std::string vips = FindTool("vips");
    if (vips.empty()) {
        std::fprintf(stderr, "vips not found: comparison skipped\n");
    } else {
        setenv("VIPS_CONCURRENCY", "1", 1);
        const Workspace& w = Files();
        const std::string v = w.File("picture.v");
        const std::string in = "'" + vips + "' ";
        if (std::system((in + "copy '" + w.ppm + "' '" + v + "'").c_str()) == 0) {
            benchmark::RegisterBenchmark("vips_copy_baseline", RunCommand,
                                         in + "copy '" + v + "' '" + w.File("o_copy.v") + "'")
                ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark("vips_resize_cubic", RunCommand,
                                         in + "resize '" + v + "' '" + w.File("o_half.v") + "' 0.5 --kernel cubic")
                ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
            compared = true;
        } else {
            std::fprintf(stderr, "vips could not prepare the picture: comparison skipped\n");
        }
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (compared) {
        const double ours = reporter.seconds["BM_ResizeHalfCubic"];
        const double base = reporter.seconds["vips_copy_baseline"];
        const double theirs = reporter.seconds["vips_resize_cubic"];
        if (ours > 0 && theirs - base > 0)
            std::printf("resize half cubic / (vips resize cubic, one thread - copy): %.2f\n", ours / (theirs - base));
    }
    benchmark::Shutdown();
    return 0;
}
