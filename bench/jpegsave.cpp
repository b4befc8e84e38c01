// Writing a 24-megapixel picture as JPEG quality 80 the way the save command
// does (rows straight from the flattened 32-bit picture, the EXIF block with
// the program's name, a temporary file renamed over the target), beside the
// reference encoder run on the same pixels into the same folder.
#include "platform/parallel/ParallelFor.h"
#include "output/jpeg/JpegOptimize.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"

#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString ppm;
    TBitmap32 picture;

    Fixture()
    {
        const TIEBitmap ie = benchsupport::PhotoLikePicture();
        ppm = dir.filePath(QStringLiteral("photo.ppm"));
        SaveImageFile(ppm, ie, TImageIOParams{}, nullptr);
        picture = IEBitmapToNewBitmap32(ie);
    }
};

Fixture& Shared()
{
    static Fixture f;
    return f;
}

void BM_SaveRoadJpegQ80(benchmark::State& state)
{
    Fixture& f = Shared();
    const QString out = f.dir.filePath(QStringLiteral("saved.jpg"));
    TImageIOParams params;
    params.JPEG_Quality = 80;
    params.EXIF_Software = QStringLiteral("Quarvelink");
    params.EXIF_HasEXIFData = true;
    for (auto _ : state) {
        QString error;
        if (!SaveBitmap32AsJpeg(out, f.picture, params, &error))
            state.SkipWithError("save failed");
    }
}

void BM_CjpegQ80(benchmark::State& state)
{
    Fixture& f = Shared();
    const QString command =
        QStringLiteral("cjpeg -quality 80 -outfile '%1' '%2'").arg(f.dir.filePath(QStringLiteral("cjpeg.jpg")), f.ppm);
    for (auto _ : state)
        if (std::system(command.toLocal8Bit().constData()) != 0)
            state.SkipWithError("cjpeg failed");
}

// The optimization window's encoder, straight from the 32-bit rows into memory.
void BM_OptimizeWindowEncodeQ80(benchmark::State& state)
{
    Fixture& f = Shared();
    QByteArray out;
    for (auto _ : state) {
        if (!EncodeJpegOptimized(f.picture, {80, 0, false}, out))
            state.SkipWithError("encode failed");
        benchmark::DoNotOptimize(out.data());
    }
}

}  // namespace

// Interleaved repetitions: the machine's load changes while they run.
BENCHMARK(BM_SaveRoadJpegQ80)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2)->Repetitions(5);
BENCHMARK(BM_CjpegQ80)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2)->Repetitions(5);
BENCHMARK(BM_OptimizeWindowEncodeQ80)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2)->Repetitions(5);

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
