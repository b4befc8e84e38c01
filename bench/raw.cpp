// Camera RAW development of a 24 MP Bayer DNG (6000 x 4000, written here):
// our decoder wrapper (open, unpack, develop with the dialog's default
// settings, the 32-bit picture) against dcraw_emu of the same LibRaw with the
// same settings in the same run, less its reading of the file.
#include <benchmark/benchmark.h>

#include "bench/support/Compare.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/support/BenchPicture.h"
#include "bench/support/BenchTiming.h"
#include "document/raw/RawDecoder.h"
#include "platform/gr32/TBitmap32.h"
#include "tests/raw/BayerDng.h"

namespace {

using namespace benchsupport;

QString& DngPath()
{
    static QString path;
    return path;
}

// What "Продолжить" runs on a freshly opened file at full size.
void DevelopOnce()
{
    auto d = MakeLibRawDecoder();
    d->Open(DngPath());
    d->Unpack();
    TRawSettings s;
    ReadRawSettings(d->Params(), d->Data(), s);
    WriteRawSettings(s, d->Data(), d->Params());
    d->Process({});
    TBitmap32 out;
    d->MakeImage(out);
    benchmark::DoNotOptimize(out.Bits());
}

void BM_RawDevelop(benchmark::State& state)
{
    for (auto _ : state)
        DevelopOnce();
}
BENCHMARK(BM_RawDevelop)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv)
{
    benchsupport::PinOneThread();  // the references run on one thread
    QTemporaryDir dir;
    DngPath() = dir.filePath(QStringLiteral("bench.dng"));
    rawtest::TDngSpec spec;
    spec.width = 6000;
    spec.height = 4000;
    if (!rawtest::WriteBayerDng(DngPath(), spec)) {
        std::fprintf(stderr, "could not write the test DNG\n");
        return 1;
    }
    const std::string file = DngPath().toStdString();
    const std::string tool = FindTool("dcraw_emu");
    if (!tool.empty()) {
        // The dialog's defaults: automatic white balance, no auto brightening,
        // linear interpolation (quality 0), no turn, exposure shift 1.
        benchmark::RegisterBenchmark("dcraw_emu_read_baseline", RunCommand, "cat '" + file + "' > /dev/null")
            ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("dcraw_emu_develop", RunCommand,
                                     tool + " -a -W -q 0 -t 0 -aexpo 1 0 -Z - '" + file + "' > /dev/null")
            ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    } else {
        std::printf("dcraw_emu not installed: no comparison\n");
    }
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The machine may be shared: the best of interleaved runs of both sides
    // is the steadier figure.
    if (!tool.empty()) {
        const std::string develop = tool + " -a -W -q 0 -t 0 -aexpo 1 0 -Z - '" + file + "' > /dev/null";
        const std::string read = "cat '" + file + "' > /dev/null";
        double mine = 1e9, theirs = 1e9, reading = 1e9;
        for (int i = 0; i < 5; ++i) {
            mine = std::min(mine, BestSeconds(DevelopOnce, 1));
            theirs = std::min(theirs, BestSeconds([&] { (void)std::system(develop.c_str()); }, 1));
            reading = std::min(reading, BestSeconds([&] { (void)std::system(read.c_str()); }, 1));
        }
        if (theirs - reading > 0)
            std::printf("RAW development, ours / dcraw_emu (best of 5): %.2f\n", mine / (theirs - reading));
    }
    return 0;
}
