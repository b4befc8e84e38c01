// One file of a batch run on a 24 MP JPEG: decode, Lanczos 3 resize to 1600
// pixels wide, JPEG at quality 80 (TBatchRun::Run on a one-file list, what
// the batch button calls per file), with the program's threads and on one
// thread, against vips doing the same on one thread (vips resize with the
// lanczos3 kernel after a full decode, written as JPEG at Q=80), less vips's
// start on a tiny picture. Prints both ratios; without vips the comparison is
// skipped.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "automation/batch/BatchRun.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/parallel/ParallelFor.h"

namespace {

using namespace benchsupport;

// No macro, no RAW files: nothing of the host is used.
class NoHost : public IBatchHost {
public:
    bool PlayMacro(TBitmap32&, QString*) override { return true; }
    TBatchRawAnswer AskRaw(const QString&, TBitmap32&, DlgOpenRAW::TPresetRecord&, bool&, QString*) override
    {
        return TBatchRawAnswer::Cancelled;
    }
    bool DevelopRaw(const QString&, const DlgOpenRAW::TPresetRecord&, TBitmap32&, QString*) override { return false; }
    bool AskSkipAllRaw() override { return true; }
};

const std::string& SourceJpeg()
{
    static const std::string path = [] {
        const std::string p = Files().File("photo.jpg");
        TImageIOParams params;
        params.JPEG_Quality = 90;
        QString error;
        if (!SaveImageFile(QString::fromStdString(p), PhotoLikePicture(), params, &error))
            std::fprintf(stderr, "could not write the test photo: %s\n", qPrintable(error));
        return p;
    }();
    return path;
}

TBatchSettings Settings()
{
    TBatchSettings s;
    s.Format = TBatchFormat::Jpeg;
    s.JpegQuality = 80;
    s.OutputDir = QString::fromStdString(Files().File("out"));
    s.Naming = TBatchNaming::Same;
    s.Resize = true;
    s.Width = 1600;
    s.KeepProportions = true;
    s.AlignWidth = true;
    s.Filter = kBatchDefaultFilter;  // Lanczos 3
    return s;
}

void RunOneFile(benchmark::State& state, int threads)
{
    const QString source = QString::fromStdString(SourceJpeg());
    std::system(("mkdir -p '" + Files().File("out") + "'").c_str());
    qv::SetParallelThreadCount(threads);
    NoHost host;
    for (auto _ : state) {
        TBatchRun run({source}, Settings(), host);
        const TBatchResult r = run.Run();
        if (r.Failed || r.Written != 1) {
            state.SkipWithError(qPrintable(r.Reason));
            break;
        }
    }
    qv::SetParallelThreadCount(0);
}

void BM_BatchFileLanczos(benchmark::State& state) { RunOneFile(state, 0); }
void BM_BatchFileLanczosOneThread(benchmark::State& state) { RunOneFile(state, 1); }

}  // namespace

BENCHMARK(BM_BatchFileLanczos)->MinTime(3.0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BatchFileLanczosOneThread)->MinTime(3.0)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;

    bool compared = false;
    const std::string vips = OneThreadVips();
    if (!vips.empty()) {
        const Workspace& w = Files();
        const std::string in = "'" + vips + "' ";
        const std::string tiny = w.File("tiny.jpg");
        const std::string scale = std::to_string(1600.0 / kWidth);
        if (std::system((in + "black '" + tiny + "' 16 16 --bands 3").c_str()) == 0) {
            RegisterToolRuns("vips_resize_lanczos3_jpeg",
                             in + "resize '" + tiny + "' '" + w.File("o_tiny.jpg") + "[Q=80]' 0.5",
                             in + "resize '" + SourceJpeg() + "' '" + w.File("o_batch.jpg") + "[Q=80]' " + scale +
                                 " --kernel lanczos3",
                             5);
            compared = true;
        } else {
            std::fprintf(stderr, "vips could not prepare its pictures: comparison skipped\n");
        }
    }

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (compared) {
        PrintToolRatio(reporter, "BM_BatchFileLanczos", "vips_resize_lanczos3_jpeg",
                       "batch file (decode, Lanczos 3 to 1600, JPEG 80) / vips one thread");
        PrintToolRatio(reporter, "BM_BatchFileLanczosOneThread", "vips_resize_lanczos3_jpeg",
                       "the same on one thread / vips one thread");
    }
    benchmark::Shutdown();
    return 0;
}
