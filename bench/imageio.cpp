// Decoding and encoding a 24-megapixel JPEG, beside the reference command
// line tools run on the same files.
#include "platform/parallel/ParallelFor.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/fs/SafeFile.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/ImageIOInternal.h"

#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <cstdlib>

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString jpeg;
    QString ppm;
    TBitmap32 picture;

    Fixture()
    {
        const TIEBitmap ie = benchsupport::PhotoLikePicture();
        jpeg = dir.filePath(QStringLiteral("photo.jpg"));
        ppm = dir.filePath(QStringLiteral("photo.ppm"));
        TImageIOParams params;
        params.JPEG_Quality = 90;
        SaveImageFile(jpeg, ie, params, nullptr);
        SaveImageFile(ppm, ie, params, nullptr);
        picture = IEBitmapToNewBitmap32(ie);
    }
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}

void RunTool(const QString& command, benchmark::State& state)
{
    if (std::system(command.toLocal8Bit().constData()) != 0)
        state.SkipWithError("reference tool failed");
}

void BM_DecodeJpegToBitmap32(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        TBitmap32 bmp;
        QString error;
        LoadPictureToBitmap32(&bmp, f.jpeg, -1, -1, false, false, error);
        if (!error.isEmpty())
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

// The decoder alone, into a bitmap that already has the picture's size:
// reading the file and decoding, without the cost of faulting in fresh
// memory (large on virtual machines), which the tool never pays because it
// streams its rows out.
void BM_DecodeJpegIntoSizedBitmap32(benchmark::State& state)
{
    Fixture& f = Shared();
    TBitmap32 bmp(6000, 4000);
    for (auto _ : state) {
        QByteArray data;
        QString error;
        TImageIOParams params;
        ReadWholeFile(f.jpeg, data, 1LL << 30, &error);
        const imageio::TJpegTarget target{
            true, [&](int w, int h) { bmp.SetSizeUninitialized(w, h); return true; },
            [&](int y) { return reinterpret_cast<uint8_t*>(bmp.ScanLine(y)); }, [] {}};
        if (!imageio::DecodeJpeg(data, params, {}, target, error))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(bmp.Bits());
    }
}

void BM_DjpegSameFile(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
        RunTool(QStringLiteral("djpeg -outfile /dev/null '%1'").arg(f.jpeg), state);
}

void BM_EncodeBitmap32JpegQ80(benchmark::State& state)
{
    Fixture& f = Shared();
    const QString out = f.dir.filePath(QStringLiteral("out.jpg"));
    for (auto _ : state) {
        if (!SaveBitmap32ToFile(f.picture, out))
            state.SkipWithError("encode failed");
    }
}

void BM_CjpegQ80SameFile(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state)
        RunTool(QStringLiteral("cjpeg -quality 80 -outfile /dev/null '%1'").arg(f.ppm), state);
}

}  // namespace

BENCHMARK(BM_DecodeJpegToBitmap32)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_DecodeJpegIntoSizedBitmap32)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_DjpegSameFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_EncodeBitmap32JpegQ80)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_CjpegQ80SameFile)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

int main(int argc, char** argv)
{
    // The references here run on one thread; so do the routines (bench_parallel
    // measures all cores).
    qv::SetParallelThreadCount(1);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
