// Camera RAW development of a 24 MP Bayer DNG (6000 x 4000, written here):
// our decoder (open, unpack, develop with the dialog's default settings, the
// 32-bit picture, all through the decoder process and back) against LibRaw
// called directly in this process with the same settings (open, unpack, develop, the image in
// memory), one thread against one thread (LibRaw has no thread count).
#include <benchmark/benchmark.h>

#include "bench/support/Compare.h"

#include <QTemporaryDir>

#include <libraw/libraw.h>

#include <cstdio>
#include <cstdlib>

#include "bench/support/BenchPicture.h"
#include "document/raw/RawDecoder.h"
#include "platform/gr32/TBitmap32.h"
#include "platform/rawproc/RawProcess.h"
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
    auto d = MakeRawDecoder();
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
    TRawDecoderProcess::SetProgram(QStringLiteral(QV_RAW_DECODER_PROGRAM));
    QTemporaryDir dir;
    DngPath() = dir.filePath(QStringLiteral("bench.dng"));
    rawtest::TDngSpec spec;
    spec.width = 6000;
    spec.height = 4000;
    if (!rawtest::WriteBayerDng(DngPath(), spec)) {
        std::fprintf(stderr, "could not write the test DNG\n");
        return 1;
    }
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The dialog's defaults: automatic white balance, no auto brightening,
    // linear interpolation (quality 0), no turn, exposure shift 1.
    const std::string file = DngPath().toStdString();
    Compare("RAW development of a 24 MP DNG (the decoder wrapper)", DevelopOnce,
            "LibRaw open + unpack + dcraw_process + dcraw_make_mem_image", [&] {
                LibRaw raw;
                libraw_output_params_t& p = raw.imgdata.params;
                p.use_auto_wb = 1;
                p.no_auto_bright = 1;
                p.user_qual = 0;
                p.user_flip = 0;
                p.exp_correc = 1;
                p.exp_shift = 1;
                p.exp_preser = 0;
                int error = LIBRAW_SUCCESS;
                if (raw.open_file(file.c_str()) != LIBRAW_SUCCESS || raw.unpack() != LIBRAW_SUCCESS ||
                    raw.dcraw_process() != LIBRAW_SUCCESS) {
                    std::fprintf(stderr, "LibRaw could not develop the test DNG\n");
                    std::exit(2);
                }
                libraw_processed_image_t* image = raw.dcraw_make_mem_image(&error);
                benchmark::DoNotOptimize(image);
                LibRaw::dcraw_clear_mem(image);
            },
            kNoTarget, {}, 5);
    return 0;
}
