// One file of a batch run on a 24 MP JPEG: decode, Lanczos 3 resize to 1600
// pixels wide, JPEG at quality 80 (TBatchRun::Run on a one-file list, what
// the batch button calls per file), against libvips doing the same in this
// process (the file read, vips_resize with the lanczos3 kernel, written as
// JPEG at Q=80); one thread against one thread, then all cores against all
// cores.
#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"
#include "bench/support/VipsReference.h"

#include <QDir>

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
    QDir().mkpath(QString::fromStdString(Files().File("out")));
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
    PinOneThread();
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const QString source = QString::fromStdString(SourceJpeg());
    QDir().mkpath(QString::fromStdString(Files().File("out")));
    NoHost host;
    const std::string written = Files().File("o_batch.jpg");
    StartVips();
    Compare("batch, one 24 MP JPEG: decode, Lanczos 3 to 1600 px, JPEG 80 (TBatchRun)", [&] {
        TBatchRun run({source}, Settings(), host);
        const TBatchResult r = run.Run();
        if (r.Failed || r.Written != 1) {
            std::fprintf(stderr, "the batch run failed: %s\n", qPrintable(r.Reason));
            std::exit(2);
        }
    }, "vips read + vips_resize lanczos3 + jpegsave Q 80", [&] {
        VipsRef in(vips_image_new_from_file(SourceJpeg().c_str(), nullptr)), small;
        VipsCheck(in.get() ? 0 : -1, "read");
        VipsCheck(vips_resize(in, small.out(), 1600.0 / kWidth, "kernel", VIPS_KERNEL_LANCZOS3, nullptr), "resize");
        VipsCheck(vips_jpegsave(small, written.c_str(), "Q", 80, nullptr), "jpegsave");
    }, kNoTarget, kVipsThreads, 3);
    return 0;
}
