// The photo browser on a folder of 200 camera photos (2000 x 1500 JPEGs with
// their camera data and EXIF thumbnail): each photo's thumbnail at the
// browser's largest size (170 px) and its camera data, as the browser reads
// them. The metadata library runs in the helper process (the wall of
// docs/ARCHITECTURE.md); the reference is the same camera data read by that
// library in this process, as the program did before the wall, and for the
// whole browser libvips's thumbnail beside it. Then a folder of 200 camera
// RAW files (DNG), whose thumbnails the RAW library makes in the helper:
// one kept helper against a helper started for every file, as before the
// helpers were kept. One thread against one.
#include "bench/support/ThumbnailReference.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>

#include <exiv2/exiv2.hpp>

#include <cstdio>

#include "output/browser/BrowserOps.h"
#include "tests/raw/BayerDng.h"
#include "platform/rawproc/RawProcess.h"
#include "platform/thumbs/ThumbDecode.h"

namespace {

using namespace benchsupport;

constexpr int kPhotos = 200;
constexpr int kThumbSide = 170;

struct TCameraPhotos {
    QTemporaryDir dir;
    QStringList files;
    TCameraPhotos()
    {
        QImage picture(2000, 1500, QImage::Format_RGB888);
        for (int y = 0; y < picture.height(); ++y) {
            uchar* row = picture.scanLine(y);
            for (int x = 0; x < picture.width(); ++x) {
                row[3 * x] = uchar((x * 7 + y) & 0xFF);
                row[3 * x + 1] = uchar((y * 3) & 0xFF);
                row[3 * x + 2] = uchar((x ^ y) & 0xFF);
            }
        }
        const QString first = dir.filePath(QStringLiteral("photo0.jpg"));
        picture.save(first, "JPG", 90);
        // The camera's data and its own thumbnail, written by the library
        // as a camera's file carries them.
        auto image = Exiv2::ImageFactory::open(QFile::encodeName(first).toStdString());
        image->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Make"] = std::string("Canon");
        exif["Exif.Image.Model"] = std::string("EOS 5D Mark IV");
        exif["Exif.Image.Orientation"] = uint16_t(1);
        exif["Exif.Image.DateTime"] = std::string("2021:06:05 10:11:12");
        exif["Exif.Photo.DateTimeOriginal"] = std::string("2021:06:05 10:11:12");
        exif["Exif.Photo.ExposureTime"] = Exiv2::URational(1, 250);
        exif["Exif.Photo.FNumber"] = Exiv2::URational(56, 10);
        exif["Exif.Photo.FocalLength"] = Exiv2::URational(50, 1);
        exif["Exif.Photo.ISOSpeedRatings"] = uint16_t(400);
        exif["Exif.Photo.ExposureProgram"] = uint16_t(3);
        const QString thumb = dir.filePath(QStringLiteral("thumb.jpg"));
        picture.scaled(160, 120).save(thumb, "JPG", 80);
        Exiv2::ExifThumb(exif).setJpegThumbnail(QFile::encodeName(thumb).toStdString());
        image->setExifData(exif);
        image->writeMetadata();
        files << first;
        for (int i = 1; i < kPhotos; ++i) {
            files << dir.filePath(QStringLiteral("photo%1.jpg").arg(i));
            QFile::copy(first, files.back());
        }
    }
};

TCameraPhotos& Photos()
{
    static TCameraPhotos photos;
    return photos;
}

// 200 small DNG files of the RAW tests' kind (320 x 240, no embedded
// preview: the thumbnail is developed).
struct TRawPhotos {
    QTemporaryDir dir;
    QStringList files;
    TRawPhotos()
    {
        rawtest::TDngSpec spec;
        spec.width = 320;
        spec.height = 240;
        for (int i = 0; i < kPhotos; ++i) {
            files << dir.filePath(QStringLiteral("shot%1.dng").arg(i));
            rawtest::WriteBayerDng(files.back(), spec);
        }
    }
};

TRawPhotos& RawPhotos()
{
    static TRawPhotos photos;
    return photos;
}

void RawThumbnail(const QString& file)
{
    const QImage thumb = DecodeThumbnail(file, kThumbSide);
    if (thumb.isNull())
        std::fprintf(stderr, "RAW thumbnail failed: %s\n", qPrintable(file));
    benchmark::DoNotOptimize(thumb);
}

// The browser's reads of one photo.
void BrowseOne(const QString& file)
{
    QSize size;
    const QImage thumb = DecodeThumbnail(file, kThumbSide, &size);
    TPhotoExif exif;
    ReadPhotoExif(file, exif);
    if (thumb.isNull() || !exif.HasExif || exif.Camera.IsoSpeed != 400)
        std::fprintf(stderr, "browser read failed: %s\n", qPrintable(file));
    benchmark::DoNotOptimize(thumb);
}

// The same camera data read by the metadata library in this process, field
// by field as the browser reads them (its road before the wall).
void CameraDataInThisProcess(const QString& file)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(file).toStdString());
    image->readMetadata();
    const Exiv2::ExifData& exif = image->exifData();
    int found = 0;
    for (const char* key : {"Exif.Image.Make", "Exif.Image.Model", "Exif.Photo.DateTimeOriginal", "Exif.Image.DateTime",
                            "Exif.Image.ImageDescription", "Exif.Photo.ExposureTime", "Exif.Photo.FNumber",
                            "Exif.Photo.FocalLength", "Exif.Photo.ISOSpeedRatings", "Exif.Photo.ExposureProgram"}) {
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        if (it != exif.end() && it->count() > 0) {
            benchmark::DoNotOptimize(it->toString());
            ++found;
        }
    }
    if (found < 9)
        std::fprintf(stderr, "camera data missing: %s\n", qPrintable(file));
}

void BM_BrowserOf200Photos(benchmark::State& state)
{
    const QStringList& files = Photos().files;
    for (auto _ : state)
        for (const QString& f : files)
            BrowseOne(f);
}

}  // namespace

BENCHMARK(BM_BrowserOf200Photos)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1);

int main(int argc, char** argv)
{
    PinOneThread();
    QGuiApplication app(argc, argv);
    if (!benchsupport::StartBenchmarks(argc, argv))
        return 1;
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const QStringList& files = Photos().files;
    TRawDecoderProcess::EndIdleHelpers();
    const int started = TRawDecoderProcess::HelpersStarted();
    CompareOneThread(
        "camera data of 200 photos (ReadPhotoExif, helper process)",
        [&] {
            TPhotoExif exif;
            for (const QString& f : files)
                ReadPhotoExif(f, exif);
        },
        "Exiv2 in this process, the same fields", [&] {
            for (const QString& f : files)
                CameraDataInThisProcess(f);
        },
        // For information: the wall's own cost, a round trip per photo (tens
        // of microseconds, more on a busy machine, where the helper waits
        // for a core); the browser's row below holds the target.
        kNoTarget);
    CompareOneThread(
        "browser of 200 photos: 170 px thumbnail and camera data", [&] {
            for (const QString& f : files)
                BrowseOne(f);
        },
        "vips_thumbnail 170 and Exiv2 in this process", [&, vips = VipsThumbnails(files, kThumbSide)] {
            vips();
            for (const QString& f : files)
                CameraDataInThisProcess(f);
        },
        1.2);
    std::printf("helper processes started for %d runs over %d photos: %d\n", 2 * 6, kPhotos,
                TRawDecoderProcess::HelpersStarted() - started);
    const QStringList& raws = RawPhotos().files;
    CompareOneThread(
        "browser of 200 DNG files: 170 px thumbnails (helpers kept)",
        [&] {
            for (const QString& f : raws)
                RawThumbnail(f);
        },
        "a helper started for every file (before)", [&] {
            for (const QString& f : raws) {
                TRawDecoderProcess::EndIdleHelpers();
                RawThumbnail(f);
            }
        },
        1.0);
    return 0;
}
