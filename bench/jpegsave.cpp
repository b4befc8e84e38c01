// Writing a 24-megapixel picture as JPEG quality 80 the way the save command
// does (rows straight from the flattened 32-bit picture, the EXIF block with
// the program's name, a temporary file renamed over the target), beside the
// reference encoder, libjpeg-turbo called in this process on the same pixels,
// writing into the same folder.
#include "bench/support/Compare.h"
#include "bench/support/JpegReference.h"
#include "output/jpeg/JpegOptimize.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/imagesuite/ImageIO.h"

#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>

namespace {

struct Fixture {
    QTemporaryDir dir;
    TBitmap32 picture;

    Fixture()
    {
        const TIEBitmap ie = benchsupport::PhotoLikePicture();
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
BENCHMARK(BM_OptimizeWindowEncodeQ80)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2)->Repetitions(5);

int main(int argc, char** argv)
{
    benchsupport::PinOneThread();
    QGuiApplication app(argc, argv);
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // libjpeg-turbo in this process encoding the same pixels at quality 80
    // and writing them to a file in the same folder; the encoders run on one
    // thread by design.
    Fixture& f = Shared();
    TImageIOParams params;
    params.JPEG_Quality = 80;
    params.EXIF_Software = QStringLiteral("Quarvelink");
    params.EXIF_HasEXIFData = true;
    const QString saved = f.dir.filePath(QStringLiteral("saved.jpg")), plain = f.dir.filePath(QStringLiteral("plain.jpg"));
    const auto reference = [&] {
        QByteArray out;
        benchsupport::JpegEncodeBgra(reinterpret_cast<const uint8_t*>(f.picture.Bits()), f.picture.Width(),
                                     f.picture.Height(), 80, out);
        QFile file(plain);
        if (file.open(QIODevice::WriteOnly))
            file.write(out);
    };
    benchsupport::CompareOneThread("save as JPEG Q80 (SaveBitmap32AsJpeg)",
                                   [&] { SaveBitmap32AsJpeg(saved, f.picture, params, nullptr); },
                                   "libjpeg-turbo: encode BGRA Q80, write the file", reference, 1.2);
    QByteArray optimized;
    benchsupport::CompareOneThread("optimization window encode Q80 (EncodeJpegOptimized)",
                                   [&] { EncodeJpegOptimized(f.picture, {80, 0, false}, optimized); },
                                   "libjpeg-turbo: encode BGRA Q80 into memory", [&] {
                                       QByteArray out;
                                       benchsupport::JpegEncodeBgra(
                                           reinterpret_cast<const uint8_t*>(f.picture.Bits()), f.picture.Width(),
                                           f.picture.Height(), 80, out);
                                   },
                                   1.2);
    return 0;
}
