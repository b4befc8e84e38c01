// Decoding and encoding a 24-megapixel JPEG against libjpeg-turbo called in
// this process on the same file and pixels.
#include "bench/support/Compare.h"
#include "bench/support/JpegReference.h"
#include "platform/imagesuite/BitmapConversions.h"
#include "platform/fs/SafeFile.h"
#include "platform/imagesuite/ImageIO.h"
#include "platform/imagesuite/ImageIOInternal.h"
#include "platform/parallel/ParallelFor.h"

#include <benchmark/benchmark.h>

#include "bench/support/BenchPicture.h"

#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <exiv2/exiv2.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

struct Fixture {
    QTemporaryDir dir;
    QString jpeg;
    QString turned;  // the same file, marked as stored turned (EXIF orientation 6)
    TBitmap32 picture;

    Fixture()
    {
        const TIEBitmap ie = benchsupport::PhotoLikePicture();
        jpeg = dir.filePath(QStringLiteral("photo.jpg"));
        TImageIOParams params;
        params.JPEG_Quality = 90;
        SaveImageFile(jpeg, ie, params, nullptr);
        picture = IEBitmapToNewBitmap32(ie);
        turned = dir.filePath(QStringLiteral("turned.jpg"));
        QFile::copy(jpeg, turned);
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(turned).toStdString());
        image->readMetadata();
        image->exifData()["Exif.Image.Orientation"] = uint16_t(6);
        image->writeMetadata();
    }
};

// Opens a photo as the editor does: upright, with the view's shrunk copy made
// while it decodes.
TBitmap32 OpenAsTheEditor(const QString& path)
{
    TBitmap32 bmp;
    TReduceWhileLoading reduce;
    reduce.FactorFor = [](int, int) { return 4; };
    TImageLoadOptions options;
    options.ApplyOrientation = true;
    LoadImageFile32(path, bmp, nullptr, nullptr, options, &reduce);
    return bmp;
}

long StatusKb(const char* field)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':')
            kb = std::atol(line + n + 1);
    std::fclose(f);
    return kb;
}

// What an open adds to the process's memory at its peak and while the
// picture is held, in MB: measured in a child process, so no memory an
// earlier open freed (and the pool keeps) is taken again.
void PrintMemoryOfOpen(const char* what, const QString& path)
{
    std::fflush(stdout);
    const pid_t child = fork();
    if (child != 0) {
        int status = 0;
        if (child > 0)
            waitpid(child, &status, 0);
        return;
    }
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);  // the peak starts again from here
        std::fclose(f);
    }
    const long before = StatusKb("VmRSS");
    const TBitmap32 bmp = OpenAsTheEditor(path);
    const long held = StatusKb("VmRSS"), peak = StatusKb("VmHWM");
    std::printf("memory: %s: %d x %d, peak +%.0f MB, held +%.0f MB\n", what, bmp.Width(), bmp.Height(),
                double(peak - before) / 1024.0, double(held - before) / 1024.0);
    std::fflush(stdout);
    _exit(0);
}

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
    PrintMemoryOfOpen("open the photo stored turned (EXIF orientation 6)", f.turned);
    PrintMemoryOfOpen("open the photo stored upright", f.jpeg);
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
    // Both sides are the program's own: the all-cores row shows what the
    // strips placed on the worker threads give on the clock.
    Compare("open a 24 MP JPEG stored turned, EXIF orientation 6 (LoadImageFile32, as the editor)",
            [&] { OpenAsTheEditor(f.turned); }, "the same photo stored upright, opened the same way",
            [&] { OpenAsTheEditor(f.jpeg); }, 1.2, [](int threads) { qv::SetParallelThreadCount(threads); });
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
