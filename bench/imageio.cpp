// Decoding and encoding a 24-megapixel JPEG against libjpeg-turbo called in
// this process on the same file and pixels.
#include "bench/support/Compare.h"
#include "bench/support/JpegReference.h"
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
#include <cstring>
#include <memory>

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString jpeg;
    TBitmap32 picture;

    Fixture()
    {
        const TIEBitmap ie = benchsupport::PhotoLikePicture();
        jpeg = dir.filePath(QStringLiteral("photo.jpg"));
        TImageIOParams params;
        params.JPEG_Quality = 90;
        SaveImageFile(jpeg, ie, params, nullptr);
        picture = IEBitmapToNewBitmap32(ie);
    }
};

Fixture& Shared()
{
    static Fixture f;
    return f;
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

void BM_EncodeBitmap32JpegQ80(benchmark::State& state)
{
    Fixture& f = Shared();
    const QString out = f.dir.filePath(QStringLiteral("out.jpg"));
    for (auto _ : state) {
        if (!SaveBitmap32ToFile(f.picture, out))
            state.SkipWithError("encode failed");
    }
}

}  // namespace

BENCHMARK(BM_DecodeJpegToBitmap32)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_DecodeJpegIntoSizedBitmap32)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_EncodeBitmap32JpegQ80)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

int main(int argc, char** argv)
{
    benchsupport::PinOneThread();
    QGuiApplication app(argc, argv);
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // libjpeg-turbo driven the plainest way in this process: the file read
    // and decoded into 32-bit pixels (memory already in use), and the
    // pixels encoded at quality 80 and written to a file. The codecs run on
    // one thread by design, so there is one row each.
    using namespace benchsupport;
    Fixture& f = Shared();
    const size_t bytes = f.picture.ByteSize();
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[bytes]);
    std::memset(pixels.get(), 0, bytes);
    CompareOneThread("decode a 24 MP JPEG (LoadPictureToBitmap32)",
                     [&] {
                         TBitmap32 bmp;
                         QString error;
                         LoadPictureToBitmap32(&bmp, f.jpeg, -1, -1, false, false, error);
                     },
                     "libjpeg-turbo: read the file, decode to BGRA", [&] {
                         QByteArray data;
                         ReadWholeFile(f.jpeg, data, 1LL << 30, nullptr);
                         JpegDecodeBgra(data, pixels.get(), bytes);
                     },
                     1.2);
    const QString ours = f.dir.filePath(QStringLiteral("ours.jpg")), theirs = f.dir.filePath(QStringLiteral("ref.jpg"));
    CompareOneThread("encode a 24 MP JPEG Q80 (SaveBitmap32ToFile)", [&] { SaveBitmap32ToFile(f.picture, ours); },
                     "libjpeg-turbo: encode BGRA Q80, write the file", [&] {
                         QByteArray out;
                         JpegEncodeBgra(reinterpret_cast<const uint8_t*>(f.picture.Bits()), f.picture.Width(),
                                        f.picture.Height(), 80, out);
                         QFile file(theirs);
                         if (file.open(QIODevice::WriteOnly))
                             file.write(out);
                     },
                     1.2);
    return 0;
}
